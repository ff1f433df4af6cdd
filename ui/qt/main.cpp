// varkinet: the window. Opens a motion database, lets the user pick a motion
// and a replacement file, and writes DATABASE_new.
#include <QApplication>

#include "motion/engine/file_set.h"
#include "ui/qt/main_window.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  motion::FileSet files;  // the program's one file set, outliving the window
  TForm1 Form1(files, [](int status) { QApplication::exit(status); });
  Form1.show();
  // Closing the window ends the loop with 0; "Exit" and a replacement end it
  // with 1 through EndProgram.
  return QApplication::exec();
}

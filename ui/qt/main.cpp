// varkinet: the window. Opens a motion database, lets the user pick a motion
// and a replacement file, and writes DATABASE_new.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "motion/engine/file_set.h"
#include "motion/file/standard_streams.h"
#include "ui/qt/main_window.h"

namespace {

constexpr const char* kHelp =
    "Usage: varkinet [--help | --version]\n"
    "Opens a motion database in a window, lists its motions, and writes DATABASE_new with the chosen motion\n"
    "replaced by the whole of another file. The window needs a display; from a shell, varkinet-cli does the\n"
    "same and more (varkinet-cli --help lists its commands).\n";

bool IsSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

// Whether Qt would find no display at all: it then aborts with a core dump
// after five lines about platform plugins. A platform chosen by the user
// (offscreen, vnc, ...) is Qt's to judge.
bool NoDisplayAtAll(int argc, char** argv) {
  if (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM")) return false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything opens a file: Qt's warnings must never land in one.
  if (motion::OpenClosedStandardStreams()) return 1;
  // Answered before Qt starts, so that they work where no window can be shown.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kHelp, stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::fputs("varkinet " VARKINET_VERSION "\n", stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
  }
  if (NoDisplayAtAll(argc, argv)) {
    std::fputs(
        "varkinet: no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set): "
        "use varkinet-cli instead (varkinet-cli --help lists its commands)\n",
        stderr);
    return 2;
  }
  QApplication application(argc, argv);
  motion::FileSet files(motion::SystemFileSystem());  // the program's one file set, outliving the window
  TForm1 Form1(files, [](int status) { QApplication::exit(status); });
  Form1.show();
  // Closing the window ends the loop with 0; "Exit" and a replacement end it
  // with 1 through EndProgram.
  return QApplication::exec();
}

// The main window: the list of motion names, "Replace!", three labels, the
// "File" menu and the two file dialogs, over the program's one file set.
#pragma once

#include <QMainWindow>
#include <functional>

#include "motion/engine/file_set.h"
#include "ui/common/window_state.h"
#include "ui/qt/auto_complete_combo_box.h"

class QAction;
class QCloseEvent;
class QFileDialog;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;

// Ends the program with a status at once; injectable so that tests can see
// the status without ending.
using EndProgram = std::function<void(int status)>;

class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  TForm1(motion::FileSet& files, EndProgram endProgram, QWidget* parent = nullptr);

  TAutoCompleteComboBox* MotionNameSelector;
  QPushButton* Button1;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QMenuBar* MainMenu1;
  QMenu* File1;
  QAction* OpenMotionDatabase1;
  QAction* Exit1;
  QFileDialog* OpenMDBDialog;
  QFileDialog* OpenMIDialog;

  // The handlers raise the library's errors; they are bound to their events
  // through Run, which shows them.
  void FormCreate();
  void OpenMotionDatabase1Click();
  void Button1Click();
  void Exit1Click();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateControls();
  // Runs a handler, shows its error if it fails, and shows the state the
  // file set is then in.
  void Run(void (TForm1::*handler)());
  // Shows the dialog with no file name in it; returns whether a file was chosen.
  static bool ChooseFile(QFileDialog* dialog);
  void ShowState(ui::WindowState state);

  motion::FileSet& files_;
  EndProgram endProgram_;
};

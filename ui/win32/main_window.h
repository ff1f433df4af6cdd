// The main window: the list of motion names, "Replace!", three labels, the
// "File" menu and the two file dialogs, over the program's one file set.
#pragma once

#include <windows.h>

#include <memory>

#include "motion/engine/file_set.h"
#include "ui/common/texts.h"
#include "ui/common/window_state.h"
#include "ui/win32/dialogs.h"
#include "ui/win32/motion_name_selector.h"

class TForm1 {
 public:
  // Creates the window and shows it.
  TForm1(motion::FileSet& files, HINSTANCE instance, int show);
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;
  ~TForm1();

  HWND Handle() const { return form_; }
  // The status to end the program with once the window is gone: 1 after a
  // replacement or "Exit", 0 when the user closed it.
  int ExitStatus() const { return exitStatus_; }

  // The controls, named as in the design.
  std::unique_ptr<win32::TMotionNameSelector> MotionNameSelector;
  HWND Button1 = nullptr;
  HWND Label1 = nullptr;
  HWND Label2 = nullptr;
  HWND Label3 = nullptr;
  HMENU MainMenu1 = nullptr;
  HMENU File1 = nullptr;
  win32::TOpenDialog OpenMDBDialog;
  win32::TOpenDialog OpenMIDialog;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void CreateControls();
  HWND CreateLabel(const ui::LabelText& text);
  // Keeps the client area at its design size, whatever the menu bar's height.
  void FitClientArea();

  // The handlers raise the library's errors; they are bound to their events
  // through Run, which shows them.
  void FormCreate();
  void OpenMotionDatabase1Click();
  void Button1Click();
  void Exit1Click();
  void Run(void (TForm1::*handler)());
  void ShowState(ui::WindowState state);
  // Ends the program at once: the window goes, and the message loop ends
  // with `status`.
  void EndProgram(int status);

  motion::FileSet& files_;
  HWND form_ = nullptr;
  HFONT font_ = nullptr;
  POINT frameSize_{};     // the window's size around the client area's fixed size
  HWND focus_ = nullptr;  // the control to give the focus back to when the window is activated again
  int exitStatus_ = 0;
};

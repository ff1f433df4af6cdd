// Varkinet.exe: the window. Opens a motion database, lets the user pick a
// motion and a replacement file, and writes DATABASE_new.
#include <windows.h>
#include <commctrl.h>

#include "motion/engine/file_set.h"
#include "ui/win32/main_window.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);
  motion::FileSet files(motion::SystemFileSystem());  // the program's one file set, outliving the window
  TForm1 Form1(files, instance, show);
  MSG message{};
  // Closing the window ends the loop with 0; "Exit" and a replacement end it
  // with 1.
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (::IsWindow(Form1.Handle()) && ::IsDialogMessageW(Form1.Handle(), &message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return Form1.ExitStatus();
}

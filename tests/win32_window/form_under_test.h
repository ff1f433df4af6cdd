// The Win32 main window with its own file set and folder, driven through its
// controls and menu as a person would use them.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "motion/engine/file_set.h"
#include "tests/support/temp_dir.h"
#include "tests/win32_window/modal_driver.h"
#include "ui/win32/main_window.h"

namespace win32_testing {

class FormUnderTest {
 public:
  FormUnderTest();
  ~FormUnderTest();

  testing_support::TempDir dir;
  motion::FileSet files{motion::SystemFileSystem()};
  std::unique_ptr<TForm1> form;

  HWND List() const { return form->MotionNameSelector->Handle(); }
  HWND Field() const;  // the list's edit field
  std::wstring FieldText() const;
  // Whether the program was ended (the window is gone), and with what.
  bool Ended() const { return !::IsWindow(form->Handle()); }

  // A path in the folder, with `bytes` written there.
  std::string WriteFile(const std::string& name, const std::string& bytes) const;

  // "File", then the item at `position` (0: Open Motion Database, 1: Exit);
  // the driver answers the dialogs the command opens.
  void ChooseMenuItem(int position);
  // "Open Motion Database" and `path` chosen; a further step for a dialog
  // that follows (an error box) may be given.
  void OpenDatabase(const std::string& path, ModalDriver::Step then = nullptr);
  // Selects all of the list's field and types `keys` into it.
  void TypeInList(const std::wstring& keys);
  void ClickReplace();
  // A key pressed with the keyboard focus where it is, through the window's
  // dialog navigation, as the program's message loop hands it on.
  void PressKey(UINT virtualKey);
};

}  // namespace win32_testing

// The window's dialogs: the two file-open dialogs, the program's message and
// the error box, each titled by the program file's name.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace win32 {

// A file-open dialog: the file and its folder must exist, no read-only box,
// resizable; no filter, title, folder or extension of its own. It opens with
// an empty file name field every time.
class TOpenDialog {
 public:
  // The chosen path in UTF-8, or nothing when the user cancels.
  std::optional<std::string> Execute(HWND owner) const;
};

// A modal box with the text as it is, the application title, no icon and OK.
void ShowMessage(HWND owner, const std::string& text);
// The same with the stop icon.
void ShowErrorBox(HWND owner, const std::string& text);

// The application title of this running program.
std::wstring ApplicationTitle();

}  // namespace win32

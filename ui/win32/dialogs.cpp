#include "ui/win32/dialogs.h"

#include <commdlg.h>

#include "ui/common/application_title.h"
#include "ui/win32/wide_text.h"

namespace win32 {

namespace {

// The longest path a dialog returns: 259 characters and the terminating zero.
constexpr DWORD kPathBufferSize = MAX_PATH;

}  // namespace

std::optional<std::string> TOpenDialog::Execute(HWND owner) const {
  std::wstring path(kPathBufferSize, L'\0');  // empty: the field starts with no name in it
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = owner;
  dialog.lpstrFile = path.data();
  dialog.nMaxFile = kPathBufferSize;
  dialog.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_ENABLESIZING;
  if (!::GetOpenFileNameW(&dialog)) return std::nullopt;  // cancelled, or no path that fits
  path.resize(path.find(L'\0'));
  return Utf8(path);
}

void ShowMessage(HWND owner, const std::string& text) {
  ::MessageBoxW(owner, Wide(text).c_str(), ApplicationTitle().c_str(), MB_OK);
}

void ShowErrorBox(HWND owner, const std::string& text) {
  ::MessageBoxW(owner, Wide(text).c_str(), ApplicationTitle().c_str(), MB_OK | MB_ICONERROR);
}

std::wstring ApplicationTitle() {
  std::wstring path(32768, L'\0');  // the longest path Windows has
  path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return Wide(ui::ApplicationTitle(Utf8(path)));
}

}  // namespace win32

/*
 * Converts text between UTF-8, std::wstring and std::u16string, the last two by copying unit for
 * unit, and reads a window's text.
 */
#include "ui/win32/wide_text.h"

#include "motion/file/win32/text.h"

namespace win32 {

// The library's names and the window's own texts are well-formed UTF-8.
std::wstring Wide(std::string_view utf8) { return motion::Utf8ToWide(std::string(utf8)); }

std::string Utf8(const std::wstring& wide) { return motion::WideToUtf8(wide); }

std::u16string Utf16(const std::wstring& wide) { return {wide.begin(), wide.end()}; }
std::wstring Wide(const std::u16string& utf16) { return {utf16.begin(), utf16.end()}; }

std::wstring WindowText(HWND window) {
  // One extra unit leaves room for the null GetWindowTextW writes; its returned count excludes
  // that null, so the resize drops it.
  std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

}  // namespace win32

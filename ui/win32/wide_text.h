// The UTF-16 the Win32 controls hold, from and to the UTF-8 of the library
// and the window logic.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace win32 {

std::wstring Wide(std::string_view utf8);
std::string Utf8(const std::wstring& wide);
// The same UTF-16 text in the type of the window logic.
std::u16string Utf16(const std::wstring& wide);
std::wstring Wide(const std::u16string& utf16);

// A window's whole text.
std::wstring WindowText(HWND window);

}  // namespace win32

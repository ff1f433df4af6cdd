/*
 * Each conversion calls Windows twice, first for the size and then for the text. Lengths are
 * passed explicitly, so zeros inside the text are converted like other characters and no
 * terminator is added to the count.
 */
#include "motion/file/win32/text.h"

#include <windows.h>

namespace motion {

bool Utf8ToWide(const std::string& text, std::wstring* wide) {
  wide->clear();
  if (text.empty()) return true;
  const int size = static_cast<int>(text.size());
  const int units = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  // Text that isn't empty never converts to zero units, so zero means failure:
  // MB_ERR_INVALID_CHARS refuses malformed UTF-8 instead of replacing it.
  if (units <= 0) return false;
  wide->resize(static_cast<size_t>(units));
  return ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide->data(), units) == units;
}

std::wstring Utf8ToWide(const std::string& text) {
  std::wstring wide;
  if (!Utf8ToWide(text, &wide)) wide.clear();
  return wide;
}

std::string WideToUtf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0) ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), bytes, nullptr, nullptr);
  return text;
}

}  // namespace motion

#include "motion/file/win32/paths.h"

#include <windows.h>

#include "motion/file/file_system.h"
#include "motion/file/utf8_sequence.h"
#include "motion/file/win32/text.h"

namespace motion {

std::string FolderPrefix(const std::string& path) {
  const size_t separator = path.find_last_of("\\/");
  if (separator != std::string::npos) return path.substr(0, separator + 1);
  const char drive = static_cast<char>(path.empty() ? 0 : path[0] | 0x20);
  if (path.size() >= 2 && path[1] == ':' && drive >= 'a' && drive <= 'z') return path.substr(0, 2);
  return {};
}

namespace {

std::string UpperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace

std::string DeviceNameOf(const std::string& path) {
  std::string whole = UpperAscii(path);
  if (whole == "CONIN$" || whole == "CONOUT$") return whole;
  // The last component, cut at its first dot or colon, trailing spaces off.
  std::string name = whole.substr(FolderPrefix(whole).size());
  name = name.substr(0, name.find_first_of(".:"));
  name.erase(name.find_last_not_of(' ') + 1);
  if (name == "CON" || name == "PRN" || name == "AUX" || name == "NUL") return name;
  if (name.size() == 4 && (name.starts_with("COM") || name.starts_with("LPT")) && name[3] >= '1' && name[3] <= '9')
    return name;
  return {};
}

// Windows limits paths in UTF-16 code units: a character beyond U+FFFF (four
// UTF-8 bytes) takes two.
size_t PathLength(const std::string& path) {
  size_t units = 0;
  for (size_t i = 0; i < path.size();) {
    const size_t length = Utf8SequenceAt(path, i);
    units += length == 4 ? 2 : 1;
    i += length;
  }
  return units;
}

std::wstring LongPathForm(const std::wstring& fullPath) {
  // "\\?\", "\\.\" and "\??\" already reach the system as they are.
  for (const wchar_t* prefix : {L"\\\\?\\", L"\\\\.\\", L"\\??\\"})
    if (fullPath.compare(0, 4, prefix) == 0) return fullPath;
  if (fullPath.size() >= 3 && fullPath[1] == L':' && fullPath[2] == L'\\') return L"\\\\?\\" + fullPath;
  if (fullPath.size() >= 3 && fullPath.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + fullPath.substr(2);
  return fullPath;
}

std::error_code LongPathOf(const std::string& path, std::wstring* longPath) {
  std::wstring wide;
  if (!Utf8ToWide(path, &wide)) return {ERROR_INVALID_NAME, std::system_category()};
  // The long-path form is taken as it is written: no "..", no "/", no
  // current folder. Windows resolves those first, here, at any length.
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (size == 0) return {static_cast<int>(::GetLastError()), std::system_category()};
    if (size < full.size()) {
      full.resize(size);
      break;
    }
    full.resize(size);  // the size asked for counts the terminating zero
  }
  *longPath = LongPathForm(full);
  return {};
}

}  // namespace motion

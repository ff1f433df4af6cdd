// Scratch folders under %TEMP%, in Windows' own form (C:\...\Temp\...), with
// backslashes, as a user's paths would be.
#include <windows.h>

#include <random>
#include <stdexcept>

#include "motion/file/win32/text.h"
#include "tests/support/hidden_temporaries.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

TempDir::TempDir() {
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
  // On success the length leaves out the terminator, so it is at most MAX_PATH; a larger value is
  // the size the buffer would have needed.
  if (length == 0 || length > MAX_PATH) throw std::runtime_error("GetTempPathW failed");
  std::random_device device;
  // CreateDirectoryW fails on an existing name, so success means the folder is new. A clash draws
  // another number, up to 100 times; a different error ends the loop at once.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring candidate = std::wstring(temp, length) + L"varkinet-test-" + std::to_wstring(device());
    if (::CreateDirectoryW(candidate.c_str(), nullptr)) {
      path_ = motion::WideToUtf8(candidate);
      return;
    }
    if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw std::runtime_error("cannot make a folder under %TEMP%");
}

std::string TempDir::File(const std::string& name) const { return path_ + "\\" + name; }

// Either separator counts and stays in the result: "C:\t\a.db" gives "C:\t\", a bare name an empty
// string.
std::string FolderPrefixOf(const std::string& path) {
  const size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

}  // namespace testing_support

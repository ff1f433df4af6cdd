#include <gtest/gtest.h>
#include <windows.h>

#include "motion/error.h"

namespace {

// Windows' own numbers pass through, so 2 to 5 keep the classic meanings;
// only a full disk has a code of its own.
TEST(ErrorText, WindowsErrorsKeepTheirNumbers) {
  struct Case {
    DWORD error;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {ERROR_FILE_NOT_FOUND, 2, "File not found."},
      {ERROR_PATH_NOT_FOUND, 3, "Invalid filename."},
      {ERROR_TOO_MANY_OPEN_FILES, 4, "Too many open files."},
      {ERROR_ACCESS_DENIED, 5, "File access denied."},
      {ERROR_DISK_FULL, 101, "Disk full."},
      {ERROR_HANDLE_DISK_FULL, 101, "Disk full."},
      {ERROR_SHARING_VIOLATION, 32, "I/O error 32."},
      {ERROR_LOCK_VIOLATION, 33, "I/O error 33."},
      {ERROR_INVALID_NAME, 123, "I/O error 123."},
  };
  for (const Case& c : cases) {
    const int code = motion::ErrorCodeFromSystem({static_cast<int>(c.error), std::system_category()});
    EXPECT_EQ(code, c.code) << c.error;
    EXPECT_EQ(motion::ErrorMessage(code), c.message) << c.error;
  }
}

}  // namespace

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "motion/error.h"

namespace {

int CodeOf(DWORD error) { return motion::ErrorCodeFromSystem({static_cast<int>(error), std::system_category()}); }

// Windows' own numbers pass through, so 2 to 5 keep the classic meanings;
// a full disk and the end of a file have codes of their own, and a number
// the library keeps for itself is shown as a Windows error.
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
      {ERROR_HANDLE_EOF, 100, "Read beyond end of file."},
      {ERROR_SHARING_VIOLATION, 32, "I/O error 32."},
      {ERROR_LOCK_VIOLATION, 33, "I/O error 33."},
      {99, 99, "I/O error 99."},
      {ERROR_TOO_MANY_SEMAPHORES, 100100, "Windows error 100."},
      {ERROR_EXCL_SEM_ALREADY_OWNED, 100101, "Windows error 101."},
      {ERROR_TOO_MANY_SEM_REQUESTS, 100103, "Windows error 103."},
      {ERROR_SEM_IS_SET, 100102, "Windows error 102."},
      {ERROR_INVALID_NAME, 100123, "Windows error 123."},
      {ERROR_ENVVAR_NOT_FOUND, 100203, "Windows error 203."},
      {ERROR_FILENAME_EXCED_RANGE, 100206, "Windows error 206."},
      {999, 100999, "Windows error 999."},
      {1000, 1000, "I/O error 1000."},
      {ERROR_IO_DEVICE, 1117, "I/O error 1117."},
      {65535, 65535, "I/O error 65535."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodeOf(c.error), c.code) << c.error;
    EXPECT_EQ(motion::ErrorMessage(CodeOf(c.error)), c.message) << c.error;
  }
}

// Whatever codes the library adds, no Windows number can print one of its
// texts: every number but the few listed above shows itself.
TEST(ErrorText, NoWindowsNumberReadsAsALibraryText) {
  for (DWORD error = 0; error <= 0xFFFF; ++error) {
    if ((error >= 2 && error <= 5) || error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ||
        error == ERROR_HANDLE_EOF)
      continue;
    const std::string number = std::to_string(error) + ".";
    const std::string message = motion::ErrorMessage(CodeOf(error));
    if (message != "I/O error " + number && message != "Windows error " + number)
      ADD_FAILURE() << error << " reads \"" << message << "\"";
  }
}

// An errno reaching the Windows layer (the library's portable conditions)
// reads as it does on POSIX, never as a Windows number.
TEST(ErrorText, UnlistedErrnoIsShownAsOnPosix) {
  const int code = motion::ErrorCodeFromSystem(std::make_error_code(std::errc::operation_canceled));
  EXPECT_EQ(code, 1000 + static_cast<int>(std::errc::operation_canceled));
  EXPECT_EQ(motion::ErrorCodeFromSystem(std::make_error_code(std::errc::no_space_on_device)), motion::kDiskFull);
}

}  // namespace

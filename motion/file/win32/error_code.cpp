// How the Windows file layer's error numbers read as error codes. The
// numbers the classic runtime gave meanings to (2 to 5) are Windows' own;
// any other number is shown as it is, "I/O error 32" for a sharing violation,
// except one that the library keeps for its own codes.
#include <windows.h>

#include "motion/error.h"

namespace motion {
namespace {

// A number from 100 to 999 would print one of the library's texts (Windows'
// 100 would read "Read beyond end of file"): it gets a range of its own.
int CodeOfWindowsNumber(int number) {
  if (number >= kLibraryCodesBegin && number < kLibraryCodesEnd) return kWindowsErrorBase + number;
  return number;
}

}  // namespace

int ErrorCodeFromSystem(const std::error_code& error) {
  if (error.category() == LibraryErrorCategory()) return error.value();
  // The library's own few portable conditions.
  if (error.category() == std::generic_category()) {
    switch (static_cast<std::errc>(error.value())) {
      case std::errc::no_such_file_or_directory:
        return kFileNotFound;
      case std::errc::is_a_directory:
      case std::errc::permission_denied:
        return kFileAccessDenied;
      case std::errc::no_space_on_device:
        return kDiskFull;
      case std::errc::device_or_resource_busy:
        return kOpenForWritingElsewhere;
      default:
        // An errno, not a Windows number: shown as on POSIX.
        return kSystemErrorBase + error.value();
    }
  }
  switch (error.value()) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return kDiskFull;
    case ERROR_HANDLE_EOF:
      return kReadBeyondEnd;
    default:
      return CodeOfWindowsNumber(error.value());
  }
}

}  // namespace motion

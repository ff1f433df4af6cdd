// How the Windows file layer's error numbers read as error codes. The
// numbers the classic runtime gave meanings to (2 to 5) are Windows' own;
// any other number is shown as it is, "I/O error 32" for a sharing violation.
#include <windows.h>

#include "motion/error.h"

namespace motion {

int ErrorCodeFromSystem(const std::error_code& error) {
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
        return error.value();
    }
  }
  switch (error.value()) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return kDiskFull;
    case ERROR_HANDLE_EOF:
      return kReadBeyondEnd;
    default:
      return error.value();
  }
}

}  // namespace motion

// How the POSIX file layer's errno values read as error codes.
#include <cerrno>

#include "motion/error.h"

namespace motion {

// Passes a library code through unchanged and takes any other value as an errno, whatever its
// category, so generic and system errors map alike.
int ErrorCodeFromSystem(const std::error_code& error) {
  if (error.category() == LibraryErrorCategory()) return error.value();
  switch (error.value()) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kInvalidFilename;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return kFileAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskFull;
    default:
      // Keeps the errno recoverable by subtraction: EIO, 5 on Linux, becomes kSystemErrorBase + 5.
      return kSystemErrorBase + error.value();
  }
}

}  // namespace motion

/*
 * Decides from one lstat of the path, by file type, owner and write bit, whether an output may
 * replace what is there.
 */
#include "motion/file/posix/protected_output.h"

#include <sys/stat.h>
#include <unistd.h>

namespace motion {

std::error_code RefuseProtectedOutput(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  if ((st.st_mode & S_IWUSR) == 0 || st.st_uid != ::geteuid())
    return std::make_error_code(std::errc::permission_denied);
  return {};
}

}  // namespace motion

// Descriptors 0, 1 and 2, checked and filled in order: each open takes the
// lowest free number, which is then the one being filled.
#include "motion/file/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace motion {
namespace {

// One bit per descriptor that was closed.
std::atomic<unsigned> closedAtStart{0};

}  // namespace

std::error_code OpenClosedStandardStreams() {
  unsigned closed = 0;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    closed |= 1u << fd;
    // Inherited by the programs this one starts, as a standard stream is.
    int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened < 0) return {errno, std::system_category()};
    // Another thread took the number first: called too late to be sure of anything.
    if (opened != fd) {
      ::close(opened);
      return std::make_error_code(std::errc::device_or_resource_busy);
    }
  }
  closedAtStart |= closed;
  return {};
}

bool WasClosedAtStart(StandardStream stream) { return (closedAtStart.load() >> static_cast<unsigned>(stream)) & 1u; }

bool IsTerminal(StandardStream stream) { return ::isatty(static_cast<int>(stream)) == 1; }

}  // namespace motion

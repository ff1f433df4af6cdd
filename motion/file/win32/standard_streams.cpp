// Windows numbers no handles in order: a file the program opens can never
// take the place of a missing standard handle, so there is nothing to fill
// in, only to remember.
#include "motion/file/standard_streams.h"

#include <windows.h>

#include <atomic>

namespace motion {
namespace {

// One bit per standard handle that was missing.
std::atomic<unsigned> closedAtStart{0};

}  // namespace

std::error_code OpenClosedStandardStreams() {
  const DWORD handles[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  unsigned closed = 0;
  for (unsigned i = 0; i < 3; ++i) {
    const HANDLE handle = ::GetStdHandle(handles[i]);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) closed |= 1u << i;
  }
  closedAtStart |= closed;
  return {};
}

bool WasClosedAtStart(StandardStream stream) { return (closedAtStart.load() >> static_cast<unsigned>(stream)) & 1u; }

bool IsTerminal(StandardStream stream) {
  const DWORD which[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  const HANDLE handle = ::GetStdHandle(which[static_cast<unsigned>(stream)]);
  DWORD mode = 0;
  // Only a console has a mode; a file or a pipe does not.
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

}  // namespace motion

// The standard streams as the program found them. A stream that was closed
// when the program started is opened on the null device at once, so that
// no file the program opens later takes its number (and with it the
// program's output or error lines); it is remembered, so that "-" is never
// taken to mean that null device.
#pragma once

#include <system_error>

namespace motion {

enum class StandardStream { kInput = 0, kOutput = 1, kError = 2 };

// Opens each closed standard stream on the null device and remembers which
// were closed. Each program calls it first thing, before it opens any file.
// A failure leaves the program no safe way to go on.
[[nodiscard]] std::error_code OpenClosedStandardStreams();

// Whether `stream` was closed when OpenClosedStandardStreams ran.
[[nodiscard]] bool WasClosedAtStart(StandardStream stream);

// Whether `stream` is a terminal (a console on Windows): a person may be
// watching it, and lines drawn over themselves will read as meant.
[[nodiscard]] bool IsTerminal(StandardStream stream);

}  // namespace motion

// What every command of varkinet-cli shares: its exit statuses' meaning in
// practice, one line on stderr per failure, and a checked standard output.
#pragma once

#include <ostream>
#include <string>

#include "cli/commands.h"
#include "motion/file/file_system.h"
#include "motion/report/failure.h"

namespace cli {

inline constexpr const char* kPrefix = "varkinet-cli: ";

// How a failure reads after the prefix: the file it is about, when one is
// known, then the message the window would show. `system` is the one the
// command ran over, which is asked what a failed path is.
inline motion::report::FailureView LineView(motion::FileSystem& system) {
  return {.form = motion::report::FailureView::kLine, .system = &system};
}

// Writes one error line: the prefix, then `text` escaped as a line, since
// paths and fields from outside may hold control bytes.
void ErrorLine(std::ostream& err, const std::string& text);

// Runs a command body and turns the library's errors into one line on
// stderr and the status `failure`.
template <typename Body>
int Guarded(std::ostream& err, Body body, motion::FileSystem& system, int failure = kExitFailure) {
  return motion::report::Guard(body, LineView(system), [&](const std::string& text) {
    ErrorLine(err, text);
    return failure;
  });
}

// A listing cut short by a full disk must not pass for a complete one.
// Returns the exit status: kExitFailure, with one line on `err`, when `out`
// could not be written.
int FlushOutput(std::ostream& out, std::ostream& err);

}  // namespace cli

// What every command of varkinet-cli shares: its exit statuses' meaning in
// practice, one line on stderr per failure, and a checked standard output.
#pragma once

#include <exception>
#include <ostream>

#include <string>

#include "cli/commands.h"
#include "motion/error.h"
#include "motion/file/file_system.h"

namespace cli {

inline constexpr const char* kPrefix = "varkinet-cli: ";

// What follows the prefix for a library error: the file it is about, when
// one is known, then the message the window would show. A directory that
// was given as a file is refused as "access denied", which does not say
// why: a sentence after the message does.
std::string FailureText(const motion::IoError& error, motion::FileSystem& system);

// Writes one error line: the prefix, then `text` escaped as a line, since
// paths and fields from outside may hold control bytes.
void ErrorLine(std::ostream& err, const std::string& text);

// Runs a command body and turns the library's errors into one line on
// stderr and the status `failure`. `system` is the one the body ran over,
// which the line asks what a failed path is.
template <typename Body>
int Guarded(std::ostream& err, Body body, motion::FileSystem& system, int failure = kExitFailure) {
  try {
    return body();
  } catch (const motion::IoError& e) {
    ErrorLine(err, FailureText(e, system));
  } catch (const std::exception& e) {
    ErrorLine(err, e.what());
  }
  return failure;
}

// A listing cut short by a full disk must not pass for a complete one.
// Returns the exit status: kExitFailure, with one line on `err`, when `out`
// could not be written.
int FlushOutput(std::ostream& out, std::ostream& err);

}  // namespace cli

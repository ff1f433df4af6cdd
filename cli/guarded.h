// What every command of varkinet-cli shares: its exit statuses' meaning in
// practice, one line on stderr per failure, and a checked standard output.
#pragma once

#include <exception>
#include <ostream>

#include "cli/commands.h"
#include "motion/error.h"

namespace cli {

inline constexpr const char* kPrefix = "varkinet-cli: ";

// Runs a command body and turns the library's errors into one line on stderr.
template <typename Body>
int Guarded(std::ostream& err, Body body) {
  try {
    return body();
  } catch (const motion::IoError& e) {
    err << kPrefix << motion::ErrorMessage(e) << '\n';
  } catch (const std::exception& e) {
    err << kPrefix << e.what() << '\n';
  }
  return kExitFailure;
}

// A listing cut short by a full disk must not pass for a complete one.
// Returns the exit status: kExitFailure, with one line on `err`, when `out`
// could not be written.
int FlushOutput(std::ostream& out, std::ostream& err);

}  // namespace cli

#include "cli/guarded.h"

#include <cerrno>
#include <cstring>

#include "motion/format/name_escape.h"

namespace cli {

std::string FailureText(const motion::IoError& error, motion::FileSystem& system) {
  std::string text = motion::ErrorMessage(error);
  if (error.path().empty()) return text;
  if (error.code() == motion::kFileAccessDenied || error.code() == motion::kNotRegularFile) {
    motion::FileInfo info;
    if (!system.Identify(error.path(), &info) && info.isDirectory) text += " It is a directory, not a file.";
  }
  return error.path() + ": " + text;
}

void ErrorLine(std::ostream& err, const std::string& text) { err << kPrefix << motion::EscapeLine(text) << '\n'; }

// The reason is known only when this flush fails: a write that failed
// earlier left the stream bad, and errno may have moved on since.
int FlushOutput(std::ostream& out, std::ostream& err) {
  errno = 0;
  if (out.flush()) return kExitOk;
  err << kPrefix << "cannot write standard output";
  if (errno != 0) err << ": " << std::strerror(errno);
  err << '\n';
  return kExitFailure;
}

}  // namespace cli

#include "cli/guarded.h"

#include <cerrno>
#include <cstring>

#include "motion/format/name_escape.h"

namespace cli {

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

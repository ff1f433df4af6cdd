// Stands in for extract_command.cpp in a tree that does not have it yet, so
// that the rest of varkinet-cli builds; delete it when the command lands.
#include "cli/commands.h"
#include "cli/guarded.h"

namespace cli {

int ExtractCommand(const std::string&, const MotionChoice&, const std::string&, std::ostream& err) {
  err << kPrefix << "extract is not built into this varkinet-cli\n";
  return kExitFailure;
}

}  // namespace cli

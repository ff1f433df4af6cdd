#include "cli/commands.h"
#include "cli/guarded.h"
#include "cli/name_escape.h"
#include "motion/opening.h"

namespace cli {

int ListCommand(const std::string& database, std::ostream& out, std::ostream& err, OutputFormat format) {
  (void)format;  // TODO json
  return Guarded(err, [&] {
    motion::FileSet files;
    uint32_t index = 0;
    motion::OpenDatabase(
        files, database, [&](const std::string& name) { out << index++ << '\t' << EscapeName(name) << '\n'; },
        motion::OutputMode::kNone);
    motion::CloseFileSet(files);
    return FlushOutput(out, err);
  });
}

}  // namespace cli

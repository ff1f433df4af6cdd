#include "cli/commands.h"
#include "cli/guarded.h"
#include "cli/name_escape.h"
#include "motion/opening.h"
#include "motion/splice.h"

namespace cli {

int ReplaceCommand(const std::string& database, const std::vector<Replacement>& replacements,
                   const std::optional<std::string>& output, std::ostream& err) {
  (void)output;
  const MotionChoice& choice = replacements.at(0).motion;
  return Guarded(err, [&] {
    motion::FileSet files;
    int64_t position = 0;
    std::optional<int64_t> found = choice.index;
    motion::NameSink findName;  // by index, no name is even decoded
    if (choice.name) {
      findName = [&](const std::string& name) {
        if (!found && EscapeName(name) == *choice.name) found = position;
        ++position;
      };
    }
    motion::OpenDatabase(files, database, findName);
    if (choice.name && !found) {
      err << kPrefix << "no motion named \"" << *choice.name << "\" in " << database << '\n';
      return kExitFailure;
    }
    const uint32_t nameCount = files.front->nameCount;
    if (*found < 0 || *found >= nameCount) {
      err << kPrefix << "motion index " << *found << " is out of range: " << database << " has " << nameCount
          << " motions\n";
      return kExitFailure;
    }
    motion::Splice(files, *found, replacements.at(0).file);
    return kExitOk;
  });
}

}  // namespace cli

#include <set>

#include "cli/commands.h"
#include "cli/guarded.h"
#include "cli/motion_choice.h"
#include "motion/engine/splice.h"

namespace cli {

int ReplaceCommand(const std::string& database, const std::vector<Replacement>& replacements,
                   const std::optional<std::string>& output, std::ostream& err,
                   motion::FileSystem& system) {
  return Guarded(err, [&] {
    std::vector<MotionChoice> choices;
    for (const Replacement& replacement : replacements) choices.push_back(replacement.motion);
    motion::FileSet files(system);
    const auto positions =
        OpenAndResolve(files, database, choices, motion::OutputMode::kCreate, output.value_or(""), err);
    if (!positions) return kExitFailure;
    std::vector<motion::MotionReplacement> chosen;
    std::set<int64_t> seen;
    for (size_t i = 0; i < replacements.size(); ++i) {
      // An index and a name can name the same record; only now is that known.
      if (!seen.insert((*positions)[i]).second) {
        err << kPrefix << "motion " << (*positions)[i] << " is chosen more than once\n";
        return kExitUsage;
      }
      chosen.push_back({(*positions)[i], replacements[i].file});
    }
    motion::Splice(files, chosen);
    return kExitOk;
  });
}

}  // namespace cli

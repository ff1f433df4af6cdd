/*
 * Writes a database with chosen motions replaced, and turns the outcome into an exit status. The
 * choices are resolved to positions, refused if two meet in one record, paired with their files
 * and passed to motion::Splice. Unless partial records are allowed, a check goes along that can
 * refuse the splice plan.
 */
#include <optional>
#include <set>
#include <stdexcept>

#include "cli/commands.h"
#include "cli/guarded.h"
#include "cli/motion_choice.h"
#include "cli/progress_line.h"
#include "motion/engine/choice_rules.h"
#include "motion/engine/replacement_layout.h"
#include "motion/engine/splice.h"

namespace cli {
namespace {

// Refuses a replacement that is not one whole record, telling how to write it all the same.
std::optional<motion::Refusal> RequireWholeRecords(motion::FileSet& files,
                                                   const std::vector<motion::MotionReplacement>& chosen,
                                                   const motion::SplicePlan& plan) {
  // Both lists keep the order of chosen, so the same index in each means the same replacement.
  std::vector<int64_t> positions;
  std::vector<std::string> paths;
  for (const motion::MotionReplacement& replacement : chosen) {
    positions.push_back(replacement.position);
    paths.push_back(replacement.path);
  }
  std::optional<motion::Refusal> refusal = motion::RequireWholeRecords(files, positions, paths, plan);
  if (refusal) refusal->text += " (--force writes it anyway)";
  return refusal;
}

}  // namespace

int ReplaceCommand(const std::string& database, const std::vector<Replacement>& replacements,
                   const std::optional<std::string>& output, std::ostream& err, motion::FileSystem& system,
                   bool writePartialRecords) {
  return Guarded(
      err,
      [&] {
        std::vector<MotionChoice> choices;
        choices.reserve(replacements.size());
        for (const Replacement& replacement : replacements) choices.push_back(replacement.motion);
        // Declared before files so that it is destroyed after it: files is given a pointer to the
        // meter that progress owns.
        ProgressLine progress(err);
        motion::FileSet files(system);
        files.CountProgressIn(progress.meter());
        // A missing output path is passed on as an empty one; the command line refuses an empty
        // --output beforehand, so the two cannot be confused.
        const auto positions =
            OpenAndResolve(files, database, choices, motion::OutputMode::kCreate, output.value_or(""), err);
        if (!positions) return kExitFailure;
        std::vector<motion::MotionReplacement> chosen;
        chosen.reserve(replacements.size());
        // If motion 0 is named Walk, --index 0 and --name Walk both resolve to 0; the second
        // insert fails and the command ends with the usage status before any splicing.
        std::set<int64_t> seen;
        for (size_t i = 0; i < replacements.size(); ++i) {
          // A position and a name can name the same record; only now is that known.
          if (!seen.insert((*positions)[i]).second) {
            err << kPrefix << motion::ChosenTwiceText(std::to_string((*positions)[i])) << '\n';
            return kExitUsage;
          }
          chosen.push_back({(*positions)[i], replacements[i].file});
        }
        // Stays empty when partial records are allowed. Otherwise it refers to files and chosen,
        // which must both outlive the Splice call.
        motion::PlanCheck check;
        if (!writePartialRecords)
          check = [&](const motion::SplicePlan& plan) { return RequireWholeRecords(files, chosen, plan); };
        if (const std::optional<motion::Refusal> refusal = motion::Splice(files, chosen, check)) {
          err << kPrefix << refusal->text << '\n';
          return kExitFailure;
        }
        return kExitOk;
      },
      system);
}

}  // namespace cli

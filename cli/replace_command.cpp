#include <optional>
#include <set>
#include <stdexcept>

#include "cli/commands.h"
#include "cli/guarded.h"
#include "cli/motion_choice.h"
#include "cli/progress_line.h"
#include "motion/engine/choice_rules.h"
#include "motion/format/name_escape.h"
#include "motion/format/layout.h"
#include "motion/engine/replacement_layout.h"
#include "motion/engine/splice.h"

namespace cli {
namespace {

// The motion as the user knows it: its position and its name as `list`
// prints it, read from its name field now that the line needs it.
std::string MotionLabel(motion::InputFile& database, int64_t position) {
  unsigned char field[motion::kNameFieldSize];
  database.ReadExactAt(field, sizeof field, motion::NameFieldOffset(position));
  return "motion " + std::to_string(position) + " \"" + motion::EscapeName(motion::DecodeName(field)) + "\"";
}

// Refuses a replacement that the next walk of the output would not read as
// one whole record: every motion after it would be found in the wrong place.
// Only the plan's chosen records are checked, each of which the plan has
// just walked cleanly: a database that cannot be walked through them fails
// with its own error before this.
std::optional<motion::Refusal> RequireWholeRecords(motion::FileSet& files,
                                                   const std::vector<motion::MotionReplacement>& chosen,
                                                   const motion::SplicePlan& plan) {
  for (const motion::SplicePiece& piece : plan.pieces) {
    const motion::ReplacementLayout layout = motion::ReadReplacementLayout(files.replacements()[piece.choice]);
    if (layout.fits()) continue;
    const motion::MotionReplacement& replacement = chosen[piece.choice];
    std::string line = MotionLabel(files.database(), replacement.selected) + ": " + replacement.path + " is " +
                       std::to_string(layout.fileLength) + (layout.fileLength == 1 ? " byte" : " bytes") + " long";
    if (layout.layoutLength)
      line += ", but its own record layout gives " + std::to_string(*layout.layoutLength);
    else
      line += ", too short to hold the record layout it begins";
    return motion::Refusal{motion::kSpliceRefused, line + "; nothing written (--force writes it anyway)"};
  }
  return std::nullopt;
}

}  // namespace

int ReplaceCommand(const std::string& database, const std::vector<Replacement>& replacements,
                   const std::optional<std::string>& output, std::ostream& err, motion::FileSystem& system,
                   bool writePartialRecords) {
  return Guarded(
      err,
      [&] {
        std::vector<MotionChoice> choices;
        for (const Replacement& replacement : replacements) choices.push_back(replacement.motion);
        ProgressLine progress(err);
        motion::FileSet files(system);
        files.CountProgressIn(progress.meter());
        const auto positions =
            OpenAndResolve(files, database, choices, motion::OutputMode::kCreate, output.value_or(""), err);
        if (!positions) return kExitFailure;
        std::vector<motion::MotionReplacement> chosen;
        std::set<int64_t> seen;
        for (size_t i = 0; i < replacements.size(); ++i) {
          // An index and a name can name the same record; only now is that known.
          if (!seen.insert((*positions)[i]).second) {
            err << kPrefix << motion::ChosenTwiceText(std::to_string((*positions)[i])) << '\n';
            return kExitUsage;
          }
          chosen.push_back({(*positions)[i], replacements[i].file});
        }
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

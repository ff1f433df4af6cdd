/*
 * Looks up the chosen motion's position in the opened database and hands it to ExtractMotion with
 * the output path, while Guarded turns library errors into a status.
 */
#include "cli/commands.h"
#include "cli/guarded.h"
#include "cli/motion_choice.h"
#include "motion/engine/extract.h"

namespace cli {

int ExtractCommand(const std::string& database, const MotionChoice& choice, const std::string& output,
                   std::ostream& err, motion::FileSystem& system) {
  return Guarded(
      err,
      [&] {
        motion::FileSet files(system);
        const auto positions = OpenAndResolve(files, database, {choice}, motion::OutputMode::kNone, "", err);
        // An unresolved choice ends here, before ExtractMotion is given the output path.
        if (!positions) return kExitFailure;
        motion::ExtractMotion(files, positions->front(), output);
        return kExitOk;
      },
      system);
}

}  // namespace cli

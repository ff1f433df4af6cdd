#include "cli/apply_text.h"
#include "cli/commands.h"
#include "cli/guarded.h"
#include "cli/progress_line.h"
#include "motion/engine/opening.h"
#include "motion/file/standard_streams.h"
#include "motion/format/name_escape.h"
#include "motion/mod/apply.h"
#include "motion/report/apply_json.h"

namespace cli {

int ApplyCommand(const std::string& database, const std::vector<std::string>& modFolders,
                 const ApplySettings& settings, std::ostream& out, std::ostream& err, motion::FileSystem& system) {
  // An output on standard output leaves only standard error for the report.
  std::ostream& reportOut = settings.output == motion::kStandardStreamPath ? err : out;
  // An undo has no later mod to let win: each mod gives back its own base.
  if (settings.reverse && settings.laterWins) {
    err << kPrefix << "--later-wins cannot be used with --reverse\n";
    return kExitUsage;
  }
  return Guarded(err, [&] {
    using motion::mod::ApplyOutcome;
    using motion::mod::MotionOutcome;
    ProgressLine progress(err);
    motion::FileSet files(system);
    files.CountProgressIn(progress.meter());
    motion::mod::ApplyOptions options;
    options.outputPath = settings.output.value_or("");
    options.direction = settings.reverse ? motion::mod::ModDirection::kReverse : motion::mod::ModDirection::kForward;
    options.replaceConflicts = settings.replaceConflicts;
    options.laterWins = settings.laterWins;
    options.skipMissing = settings.skipMissing;
    options.dryRun = settings.dryRun;
    const motion::mod::ApplyReport report = motion::mod::ApplyMods(files, database, modFolders, options);
    progress.Finish();
    const bool skipped = report.Count(MotionOutcome::kMissing) > 0;
    const int status = report.outcome == ApplyOutcome::kRefused ? kExitFailure : skipped ? kExitSkipped : kExitOk;
    // Where the output goes, or would in a dry run; an apply with nothing to
    // change writes only to an output that was named.
    std::optional<std::string> output;
    if (report.outcome == ApplyOutcome::kApplied ||
        (report.outcome == ApplyOutcome::kAlreadyApplied && settings.output))
      output = settings.output.value_or(motion::DefaultOutputPath(database));

    if (settings.format == OutputFormat::kJson) {
      reportOut << motion::report::ReportText(motion::report::ApplyJson(report, database, output, settings.dryRun))
                << '\n';
      const int flushed = FlushOutput(reportOut, err);
      return flushed != kExitOk ? flushed : status;
    }
    if (settings.dryRun) {
      PrintModSummaries(report, reportOut);
      PrintMotionLines(report, reportOut);
      PrintTrouble(report, database, settings, err);
      const int flushed = FlushOutput(reportOut, err);
      return flushed != kExitOk ? flushed : status;
    }
    PrintTrouble(report, database, settings, err);
    if (report.outcome == ApplyOutcome::kRefused) return status;
    // Standard output carries the motion lines and nothing else, for a
    // script to read whatever the outcome; a sentence for people goes to
    // standard error.
    PrintMotionLines(report, reportOut);
    // Nothing to change because every motion is there already, not because
    // none is there at all.
    if (report.outcome == ApplyOutcome::kAlreadyApplied && report.Count(MotionOutcome::kSkipped) > 0) {
      const bool one = report.mods.size() == 1;
      err << kPrefix << motion::EscapeName(database) << ": ";
      if (settings.reverse)
        err << "the database does not hold " << (one ? "this mod" : "these mods") << ", so there is nothing to undo: ";
      else
        err << (one ? "the mod is" : "the mods are") << " already applied: ";
      if (!report.outputWritten)
        err << "nothing is written.\n";
      else
        err << (*settings.output == motion::kStandardStreamPath ? "standard output"
                                                                 : motion::EscapeName(*settings.output))
            << " holds it unchanged.\n";
    }
    const int flushed = FlushOutput(reportOut, err);
    return flushed != kExitOk ? flushed : status;
  }, system);
}

}  // namespace cli

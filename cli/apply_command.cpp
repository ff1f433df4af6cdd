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

namespace {

motion::mod::ApplyOptions ApplyOptionsOf(const ApplySettings& settings) {
  motion::mod::ApplyOptions options;
  options.outputPath = settings.output.value_or("");
  options.direction = settings.reverse ? motion::mod::ModDirection::kReverse : motion::mod::ModDirection::kForward;
  options.replaceConflicts = settings.replaceConflicts;
  options.laterWins = settings.laterWins;
  options.skipMissing = settings.skipMissing;
  options.dryRun = settings.dryRun;
  return options;
}

int ExitStatusOf(const motion::mod::ApplyReport& report) {
  if (report.outcome == motion::mod::ApplyOutcome::kRefused) return kExitFailure;
  return report.Count(motion::mod::MotionOutcome::kMissing) > 0 ? kExitSkipped : kExitOk;
}

// Where the output goes, or would in a dry run; an apply with nothing to
// change writes only to an output that was named.
std::optional<std::string> ReportedOutput(const motion::mod::ApplyReport& report, const std::string& database,
                                          const ApplySettings& settings) {
  using motion::mod::ApplyOutcome;
  if (report.outcome == ApplyOutcome::kApplied || (report.outcome == ApplyOutcome::kAlreadyApplied && settings.output))
    return settings.output.value_or(motion::DefaultOutputPath(database));
  return std::nullopt;
}

// `status`, unless `out` could not be written.
int FlushedStatus(std::ostream& out, std::ostream& err, int status) {
  const int flushed = FlushOutput(out, err);
  return flushed != kExitOk ? flushed : status;
}

// The sentence for people after an apply with nothing to change because
// every motion is there already, not because none is there at all.
void SayAlreadyApplied(const motion::mod::ApplyReport& report, const std::string& database,
                       const ApplySettings& settings, std::ostream& err) {
  const bool one = report.mods.size() == 1;
  err << kPrefix << motion::EscapeName(database) << ": ";
  if (settings.reverse)
    err << "the database does not hold " << (one ? "this mod" : "these mods") << ", so there is nothing to undo: ";
  else
    err << (one ? "the mod is" : "the mods are") << " already applied: ";
  if (!report.outputWritten)
    err << "nothing is written.\n";
  else
    err << (*settings.output == motion::kStandardStreamPath ? "standard output" : motion::EscapeName(*settings.output))
        << " holds it unchanged.\n";
}

// Prints the report of an apply that ran, as `settings` asks; returns the
// exit status.
int PrintApplyReport(const motion::mod::ApplyReport& report, const std::string& database, const ApplySettings& settings,
                     std::ostream& reportOut, std::ostream& err) {
  using motion::mod::ApplyOutcome;
  const int status = ExitStatusOf(report);
  if (settings.format == OutputFormat::kJson) {
    const std::optional<std::string> output = ReportedOutput(report, database, settings);
    reportOut << motion::report::ReportText(motion::report::ApplyJson(report, database, output, settings.dryRun))
              << '\n';
    return FlushedStatus(reportOut, err, status);
  }
  if (settings.dryRun) {
    PrintModSummaries(report, reportOut);
    PrintMotionLines(report, reportOut);
    PrintTrouble(report, database, settings, err);
    return FlushedStatus(reportOut, err, status);
  }
  PrintTrouble(report, database, settings, err);
  if (report.outcome == ApplyOutcome::kRefused) return status;
  // Standard output carries the motion lines and nothing else, for a
  // script to read whatever the outcome; a sentence for people goes to
  // standard error.
  PrintMotionLines(report, reportOut);
  if (report.outcome == ApplyOutcome::kAlreadyApplied && report.Count(motion::mod::MotionOutcome::kSkipped) > 0)
    SayAlreadyApplied(report, database, settings, err);
  return FlushedStatus(reportOut, err, status);
}

}  // namespace

int ApplyCommand(const std::string& database, const std::vector<std::string>& modFolders, const ApplySettings& settings,
                 std::ostream& out, std::ostream& err, motion::FileSystem& system) {
  // An output on standard output leaves only standard error for the report.
  std::ostream& reportOut = settings.output == motion::kStandardStreamPath ? err : out;
  // An undo has no later mod to let win: each mod gives back its own base.
  if (settings.reverse && settings.laterWins) {
    err << kPrefix << "--later-wins cannot be used with --reverse\n";
    return kExitUsage;
  }
  return Guarded(
      err,
      [&] {
        ProgressLine progress(err);
        motion::FileSet files(system);
        files.CountProgressIn(progress.meter());
        const motion::mod::ApplyReport report =
            motion::mod::ApplyMods(files, database, modFolders, ApplyOptionsOf(settings));
        progress.Finish();
        return PrintApplyReport(report, database, settings, reportOut, err);
      },
      system);
}

}  // namespace cli

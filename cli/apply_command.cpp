#include "cli/commands.h"
#include "cli/guarded.h"
#include "motion/format/name_escape.h"
#include "motion/mod/apply.h"
#include "motion/mod/mod_json.h"

namespace cli {
namespace {

// The mod's names, which no database has bounded: cut short as well as escaped.
void PrintMotions(const std::vector<motion::mod::ModTarget>& targets, std::ostream& err) {
  for (const auto& target : targets)
    err << "  \"" << motion::mod::ShownText(target.motion.name) << "\" occurrence " << target.motion.occurrence << '\n';
}

}  // namespace

int ApplyCommand(const std::string& database, const std::string& modFolder,
                 const std::optional<std::string>& output, bool force, std::ostream& out, std::ostream& err,
                 motion::FileSystem& system) {
  // An output on standard output leaves only standard error for the report.
  std::ostream& reportOut = output == motion::kStandardStreamPath ? err : out;
  return Guarded(err, [&] {
    using motion::mod::ApplyOutcome;
    motion::FileSet files(system);
    const motion::mod::ApplyReport report =
        motion::mod::ApplyMod(files, database, modFolder, output.value_or(""), force);
    switch (report.outcome) {
      case ApplyOutcome::kMissing:
        err << kPrefix << database << ": " << report.missing.size()
            << " motions of the mod are not in the database; nothing is written:\n";
        PrintMotions(report.missing, err);
        return kExitFailure;
      case ApplyOutcome::kConflict:
        err << kPrefix << database << ": " << report.conflicts.size()
            << " motions are neither the mod's base nor its new record; nothing is written (--force replaces "
               "them anyway):\n";
        PrintMotions(report.conflicts, err);
        return kExitFailure;
      case ApplyOutcome::kAlreadyApplied:
        if (!report.outputWritten) {
          reportOut << "The mod is already applied to " << database << ": nothing is written.\n";
        } else {
          reportOut << "The mod is already applied to " << database << ": "
                    << (*output == motion::kStandardStreamPath ? "standard output" : *output)
                    << " holds it unchanged.\n";
        }
        return FlushOutput(reportOut, err);
      case ApplyOutcome::kApplied:
        break;
    }
    for (const auto& target : report.replaced)
      reportOut << "replaced\t" << target.position << '\t' << motion::EscapeName(target.motion.name) << '\n';
    for (const auto& target : report.conflicts)
      reportOut << "forced\t" << target.position << '\t' << motion::EscapeName(target.motion.name) << '\n';
    for (const auto& target : report.alreadyApplied)
      reportOut << "skipped\t" << target.position << '\t' << motion::EscapeName(target.motion.name) << '\n';
    return FlushOutput(reportOut, err);
  });
}

}  // namespace cli

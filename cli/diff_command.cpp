#include <span>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/guarded.h"
#include "cli/progress_line.h"
#include "motion/format/name_escape.h"
#include "motion/mod/diff.h"
#include "motion/mod/mod_folder.h"
#include "motion/report/diff_json.h"

namespace cli {
namespace {

using motion::report::kBackParts;
using motion::report::kFrontParts;
using motion::report::Part;

void PrintText(const motion::mod::DatabaseDiff& diff, std::ostream& out) {
  for (const Part& part : kFrontParts)
    if (diff.*part.differs) out << part.line << "\tdiffers\n";
  for (const auto& change : diff.changed)
    out << "changed\t" << change.positionA << '\t' << change.positionB << '\t' << change.a.length << '\t'
        << change.b.length << '\t' << motion::EscapeName(change.name) << '\n';
  for (const auto& lone : diff.onlyInA)
    out << "only-a\t" << lone.position << '\t' << motion::EscapeName(lone.name) << '\n';
  for (const auto& lone : diff.onlyInB)
    out << "only-b\t" << lone.position << '\t' << motion::EscapeName(lone.name) << '\n';
  for (const Part& part : kBackParts)
    if (diff.*part.differs) out << part.line << "\tdiffers\n";
}

// The parts beside the records that differ, said in a sentence ("the
// header and the index table"); "" when none does.
std::string DifferingParts(const motion::mod::DatabaseDiff& diff, bool withLoneMotions) {
  std::vector<std::string> found;
  for (const auto& parts : {std::span<const Part>(kFrontParts), std::span<const Part>(kBackParts)})
    for (const Part& part : parts)
      if (diff.*part.differs) found.emplace_back(part.said);
  if (withLoneMotions && (!diff.onlyInA.empty() || !diff.onlyInB.empty()))
    found.emplace_back("motions found in one database only");
  std::string said;
  for (size_t i = 0; i < found.size(); ++i) said += (i == 0 ? "" : i + 1 == found.size() ? " and " : ", ") + found[i];
  return said;
}

// Why a diff with no changed record makes no mod: what does differ, if anything.
std::string NoModReason(const motion::mod::DatabaseDiff& diff) {
  const std::string parts = DifferingParts(diff, true);
  return parts.empty() ? "the databases are the same" : "the databases differ only in " + parts;
}

// Writes the mod of `diff`, made on `a`, to `folder`. The line stays while
// the mod is written: its files, each written out to the disk, can take
// longer than the walks. Returns false, with the line finished and one
// error line on `err`, where the mod could not be written.
bool WriteDiffMod(motion::FileSet& filesB, const motion::mod::DatabaseDiff& diff, const std::string& a,
                  const std::string& folder, const motion::mod::WriteModOptions& modOptions, ProgressLine& progress,
                  std::ostream& err) {
  try {
    motion::mod::WriteModOptions options = modOptions;
    options.baseDatabase = a;
    motion::mod::WriteMod(filesB, diff, folder, options);
    return true;
  } catch (const motion::IoError& e) {
    progress.Finish();
    (void)filesB.Discard();  // closing after a failure: the failure is what to report
    ErrorLine(err, folder + ": " + motion::ErrorMessage(e));
    return false;
  } catch (...) {
    (void)filesB.Discard();  // closing after a failure: the failure is what to report
    throw;
  }
}

// What differs that a mod written from `diff` does not carry.
void SayWhatTheModLeavesOut(const motion::mod::DatabaseDiff& diff, std::ostream& err) {
  const size_t lone = diff.onlyInA.size() + diff.onlyInB.size();
  if (lone > 0)
    err << kPrefix << lone << (lone == 1 ? " motion" : " motions")
        << " found in one database only left out of the mod: a mod replaces records, it does not add or "
           "remove them\n";
  // The mod carries records only: whoever applies it keeps their own
  // database's other parts, which the user may have meant to share.
  const std::string parts = DifferingParts(diff, false);
  if (!parts.empty())
    err << kPrefix << "the mod leaves out what else differs, " << parts
        << ": a mod carries records only, and applying it keeps the database's own\n";
}

}  // namespace

int DiffCommand(const std::string& a, const std::string& b, const std::optional<std::string>& modFolder,
                std::ostream& out, std::ostream& err, OutputFormat format, motion::FileSystem& system,
                const motion::mod::WriteModOptions& modOptions) {
  return Guarded(
      err,
      [&] {
        ProgressLine progress(err);
        motion::FileSet filesA(system), filesB(system);
        filesA.CountProgressIn(progress.meter());
        filesB.CountProgressIn(progress.meter());
        const motion::mod::DatabaseDiff diff = motion::mod::DiffDatabases(filesA, a, filesB, b);
        // A mod replaces records: with none changed it would do nothing, which
        // is no mod to share.
        const bool writeMod = modFolder && !diff.changed.empty();
        if (writeMod && !WriteDiffMod(filesB, diff, a, *modFolder, modOptions, progress, err)) return kExitTrouble;
        progress.Finish();
        if (writeMod) SayWhatTheModLeavesOut(diff, err);
        filesB.Close();
        if (format == OutputFormat::kJson)
          out << motion::report::DiffJson(diff).dump(2) << '\n';
        else
          PrintText(diff, out);
        if (FlushOutput(out, err) != kExitOk) return kExitTrouble;
        if (modFolder && !writeMod) {
          err << kPrefix << "no mod written, as no motion's record changed: " << NoModReason(diff) << '\n';
          return kExitDifferent;
        }
        // A mod written is the command done: a script goes on with it.
        if (writeMod || diff.Same()) return kExitOk;
        return kExitDifferent;
      },
      system, kExitTrouble);
}

}  // namespace cli

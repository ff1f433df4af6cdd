#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/guarded.h"
#include "cli/progress_line.h"
#include "motion/format/name_escape.h"
#include "motion/mod/diff.h"
#include "motion/mod/mod_folder.h"

namespace cli {
namespace {

// The parts beside the records in file order, as the text report and the
// refusal of an empty mod name them.
struct Part {
  bool motion::mod::DatabaseDiff::*differs;
  const char* line;  // the text report's word
  const char* key;   // the JSON field
  const char* said;  // in a sentence
};
constexpr Part kFrontParts[] = {
    {&motion::mod::DatabaseDiff::headerDiffers, "header", "header_differs", "the header"},
    {&motion::mod::DatabaseDiff::indexTableDiffers, "index-table", "index_table_differs", "the index table"},
    {&motion::mod::DatabaseDiff::sectionWordDiffers, "section-word", "section_word_differs", "the section word"},
};
constexpr Part kBackParts[] = {
    {&motion::mod::DatabaseDiff::orderDiffers, "order", "order_differs", "the order of the motions"},
    {&motion::mod::DatabaseDiff::tailDiffers, "tail", "tail_differs", "the bytes after the records"},
};

void PrintText(const motion::mod::DatabaseDiff& diff, std::ostream& out) {
  for (const Part& part : kFrontParts)
    if (diff.*part.differs) out << part.line << "\tdiffers\n";
  for (const auto& change : diff.changed)
    out << "changed\t" << change.indexA << '\t' << change.indexB << '\t' << change.a.length << '\t'
        << change.b.length << '\t' << motion::EscapeName(change.name) << '\n';
  for (const auto& lone : diff.onlyInA)
    out << "only-a\t" << lone.index << '\t' << motion::EscapeName(lone.name) << '\n';
  for (const auto& lone : diff.onlyInB)
    out << "only-b\t" << lone.index << '\t' << motion::EscapeName(lone.name) << '\n';
  for (const Part& part : kBackParts)
    if (diff.*part.differs) out << part.line << "\tdiffers\n";
}

void PrintJson(const motion::mod::DatabaseDiff& diff, std::ostream& out) {
  using nlohmann::json;
  json changed = json::array(), onlyInA = json::array(), onlyInB = json::array();
  for (const auto& change : diff.changed)
    changed.push_back({{"name", change.name},
                       {"occurrence", change.occurrence},
                       {"index_a", change.indexA},
                       {"index_b", change.indexB},
                       {"length_a", change.a.length},
                       {"length_b", change.b.length}});
  auto loneJson = [](const motion::mod::LoneMotion& lone) {
    return json{{"name", lone.name}, {"occurrence", lone.occurrence}, {"index", lone.index}};
  };
  for (const auto& lone : diff.onlyInA) onlyInA.push_back(loneJson(lone));
  for (const auto& lone : diff.onlyInB) onlyInB.push_back(loneJson(lone));
  json report{{"changed", changed}, {"only_in_a", onlyInA}, {"only_in_b", onlyInB}};
  for (const auto& parts : {std::span<const Part>(kFrontParts), std::span<const Part>(kBackParts)})
    for (const Part& part : parts) report[part.key] = diff.*part.differs;
  out << report.dump(2) << '\n';
}

// Why a diff with no changed record makes no mod: what does differ, if anything.
std::string NoModReason(const motion::mod::DatabaseDiff& diff) {
  std::vector<std::string> found;
  for (const auto& parts : {std::span<const Part>(kFrontParts), std::span<const Part>(kBackParts)})
    for (const Part& part : parts)
      if (diff.*part.differs) found.emplace_back(part.said);
  if (!diff.onlyInA.empty() || !diff.onlyInB.empty()) found.emplace_back("motions found in one database only");
  if (found.empty()) return "the databases are the same";
  std::string reason = "the databases differ only in ";
  for (size_t i = 0; i < found.size(); ++i)
    reason += (i == 0 ? "" : i + 1 == found.size() ? " and " : ", ") + found[i];
  return reason;
}

}  // namespace

int DiffCommand(const std::string& a, const std::string& b, const std::optional<std::string>& modFolder,
                std::ostream& out, std::ostream& err, OutputFormat format, motion::FileSystem& system,
                const motion::mod::WriteModOptions& modOptions) {
  return Guarded(err, [&] {
    ProgressLine progress(err);
    motion::FileSet filesA(system), filesB(system);
    filesA.CountProgressIn(progress.meter());
    filesB.CountProgressIn(progress.meter());
    const motion::mod::DatabaseDiff diff = motion::mod::DiffDatabases(filesA, a, filesB, b);
    progress.Finish();
    // A mod replaces records: with none changed it would do nothing, which
    // is no mod to share.
    const bool writeMod = modFolder && !diff.changed.empty();
    if (writeMod) {
      try {
        motion::mod::WriteModOptions options = modOptions;
        options.baseDatabase = a;
        motion::mod::WriteMod(filesB, diff, *modFolder, options);
      } catch (const motion::IoError& e) {
        (void)filesB.Discard();  // closing after a failure: the failure is what to report
        err << kPrefix << *modFolder << ": " << motion::ErrorMessage(e) << '\n';
        return kExitTrouble;
      } catch (...) {
        (void)filesB.Discard();  // closing after a failure: the failure is what to report
        throw;
      }
      const size_t lone = diff.onlyInA.size() + diff.onlyInB.size();
      if (lone > 0)
        err << kPrefix << lone << (lone == 1 ? " motion" : " motions")
            << " found in one database only left out of the mod: a mod replaces records, it does not add or "
               "remove them\n";
    }
    filesB.Close();
    if (format == OutputFormat::kJson) PrintJson(diff, out);
    else PrintText(diff, out);
    if (FlushOutput(out, err) != kExitOk) return kExitTrouble;
    if (modFolder && !writeMod) {
      err << kPrefix << "no mod written, as no motion's record changed: " << NoModReason(diff) << '\n';
      return kExitDifferent;
    }
    // A mod written is the command done: a script goes on with it.
    if (writeMod || diff.Same()) return kExitOk;
    return kExitDifferent;
  }, system, kExitTrouble);
}

}  // namespace cli

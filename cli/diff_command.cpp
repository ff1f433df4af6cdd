#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/guarded.h"
#include "motion/format/name_escape.h"
#include "motion/mod/diff.h"
#include "motion/mod/mod_folder.h"

namespace cli {
namespace {

void PrintText(const motion::mod::DatabaseDiff& diff, std::ostream& out) {
  for (const auto& change : diff.changed)
    out << "changed\t" << change.indexA << '\t' << change.indexB << '\t' << change.a.length << '\t'
        << change.b.length << '\t' << motion::EscapeName(change.name) << '\n';
  for (const auto& lone : diff.onlyInA)
    out << "only-a\t" << lone.index << '\t' << motion::EscapeName(lone.name) << '\n';
  for (const auto& lone : diff.onlyInB)
    out << "only-b\t" << lone.index << '\t' << motion::EscapeName(lone.name) << '\n';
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
  out << json{{"changed", changed}, {"only_in_a", onlyInA}, {"only_in_b", onlyInB}}.dump(2) << '\n';
}

}  // namespace

int DiffCommand(const std::string& a, const std::string& b, const std::optional<std::string>& modFolder,
                std::ostream& out, std::ostream& err, OutputFormat format, motion::FileSystem& system,
                const motion::mod::WriteModOptions& modOptions) {
  return Guarded(err, [&] {
    motion::FileSet filesA(system), filesB(system);
    const motion::mod::DatabaseDiff diff = motion::mod::DiffDatabases(filesA, a, filesB, b);
    if (modFolder) {
      try {
        motion::mod::WriteModOptions options = modOptions;
        options.baseDatabase = a;
        motion::mod::WriteMod(filesB, diff, *modFolder, options);
      } catch (const motion::IoError& e) {
        filesB.Discard();
        err << kPrefix << *modFolder << ": " << motion::ErrorMessage(e) << '\n';
        return kExitTrouble;
      } catch (...) {
        filesB.Discard();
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
    // A mod written is the command done: a script goes on with it.
    if (modFolder || diff.Same()) return kExitOk;
    return kExitDifferent;
  }, system, kExitTrouble);
}

}  // namespace cli

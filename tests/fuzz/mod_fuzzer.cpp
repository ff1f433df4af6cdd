// apply over fuzzed mod folders, in memory: whatever mod.json and the
// record files hold, apply either writes exactly what the mod says (judged
// by the splice rule and a reading of the JSON apart from the library) or
// refuses and writes nothing, and never reads a file outside the mod's folder.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <nlohmann/json.hpp>

#include "motion/mod/apply.h"
#include "tests/fuzz/mod_case.h"
#include "tests/fuzz/splice_check.h"
#include "tests/support/memory_file_system.h"

namespace {

using fuzzing::Require;

// The motions the mod names, in the database's file order, with the bytes
// of the file each names: what a splice that applied the mod put in place.
using Records = std::vector<testing_support::DatabaseBuilder::Record>;
std::vector<testing_support::Swap> SwapsTheModSays(const std::string& json, testing_support::MemoryFileSystem& files,
                                                   const Records& records) {
  std::vector<testing_support::Swap> swaps;
  const nlohmann::json mod = nlohmann::json::parse(json);
  for (const nlohmann::json& entry : mod.at("motions")) {
    const std::string name = entry.at("name").get<std::string>();
    int64_t occurrence = entry.at("occurrence").get<int64_t>();
    size_t position = 0;
    for (; position < fuzzing::kModDatabaseNames.size(); ++position)
      if (fuzzing::kModDatabaseNames[position] == name && occurrence-- == 0) break;
    Require(position < records.size());
    const auto bytes = files.ReadFile("mod/" + entry.at("file").get<std::string>());
    Require(bytes.has_value());
    swaps.push_back({records[position].offset, records[position].length, *bytes});
  }
  std::sort(swaps.begin(), swaps.end(), [](const auto& a, const auto& b) { return a.recordOffset < b.recordOffset; });
  return swaps;
}

void CheckMod(const fuzzing::ModCase& c) {
  static testing_support::MemoryFileSystem files;
  files.Clear();
  const testing_support::DatabaseBuilder builder = fuzzing::ModDatabaseBuilder();
  const std::string database = builder.Build();
  const auto records = builder.Records();
  files.WriteFile("db", database);
  files.WriteFile("outside.bin", database.substr(size_t(records[1].offset), size_t(records[1].length)));
  files.CreateFolder("mod");
  for (const fuzzing::ModFile& file : c.files) files.WriteFile("mod/" + file.name, file.bytes);
  const std::string json = fuzzing::ResolvedModJson(c, database, records);
  files.WriteFile("mod/mod.json", json);
  const size_t fileCount = files.FileCount();
  const std::string output = c.outputNamed ? "out" : "db_new";

  files.OnRead([](const std::string& path) { Require(path == "db" || path.rfind("mod/", 0) == 0); });
  motion::FileSet set(files);
  motion::mod::ApplyReport report;
  bool refused = false;
  try {
    motion::mod::ApplyOptions options;
    options.outputPath = c.outputNamed ? output : "";
    options.replaceConflicts = c.force;
    report = motion::mod::ApplyMods(set, "db", {"mod"}, options);
  } catch (const std::exception&) {
    refused = true;
    (void)set.Discard();
  }
  files.OnRead(nullptr);
  Require(!set.IsDatabaseOpen());
  Require(files.ReadFile("db") == database);
  if (refused || !report.outputWritten) {
    Require(!files.ReadFile(output));
    Require(files.FileCount() == fileCount);
    return;
  }
  Require(files.FileCount() == fileCount + 1);
  Require(files.ReadFile(output) == testing_support::ExpectedSplices(database, SwapsTheModSays(json, files, records)));
  // Each replacement walks as one whole record: the last ends where the tail begins.
  const std::string written = *files.ReadFile(output);
  const auto last = fuzzing::ReferenceLayout(written).Record(int64_t(records.size()) - 1);
  Require(last && last->offset + last->length == int64_t(written.size() - fuzzing::kModDatabaseTail.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckMod(fuzzing::DecodeMod(data, size));
  return 0;
}

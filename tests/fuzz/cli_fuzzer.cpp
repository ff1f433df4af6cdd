// `varkinet-cli list` and `inspect` over arbitrary bytes: one line per name,
// or a single clean error line; JSON that parses; never anything written
// beside the database.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/commands.h"
#include "tests/fuzz/fuzz_folder.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/reference_layout.h"
#include "tests/support/temp_dir.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

size_t Lines(const std::string& text) {
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

const std::string kShortReadLine = "varkinet-cli: Read beyond end of file.\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto input = fuzzing::SplitInput(data, size);
  if (!input) return 0;
  const std::string database = fuzzing::FuzzFolder() + "/db";
  testing_support::WriteFile(database, input->database);
  const fuzzing::ReferenceLayout reference(input->database);
  const auto nameCount = reference.OpenedNameCount();

  std::ostringstream out, err;
  int status = cli::ListCommand(database, out, err);
  if (nameCount) {
    Require(status == cli::kExitOk && err.str().empty());
    Require(Lines(out.str()) == *nameCount);
  } else {
    Require(status == cli::kExitFailure && err.str() == kShortReadLine);
  }

  // Inspect walks one record per name: it succeeds exactly when the last one
  // can be walked, after one line per record before any failure.
  std::ostringstream layout, inspectErr;
  status = cli::InspectCommand(database, layout, inspectErr);
  if (!nameCount) {
    Require(status == cli::kExitFailure && inspectErr.str() == kShortReadLine && layout.str().empty());
  } else {
    bool walkable = *nameCount == 0 ? reference.RecordsStart().has_value() : reference.Record(*nameCount - 1).has_value();
    Require(status == (walkable ? cli::kExitOk : cli::kExitFailure));
    Require(walkable ? inspectErr.str().empty() : inspectErr.str() == kShortReadLine);
    // Three lines of counts, one per record, four of what follows the records.
    if (walkable) Require(Lines(layout.str()) == 3 + *nameCount + 4);
  }

  // The JSON forms: valid JSON whatever the name bytes, as many entries as
  // the text, and an inspect that stops short says so in the object.
  std::ostringstream listJson, listJsonErr;
  status = cli::ListCommand(database, listJson, listJsonErr, cli::OutputFormat::kJson);
  if (nameCount) {
    Require(status == cli::kExitOk && nlohmann::json::parse(listJson.str()).size() == *nameCount);
  } else {
    Require(status == cli::kExitFailure && listJson.str().empty() && listJsonErr.str() == kShortReadLine);
  }
  std::ostringstream layoutJson, layoutJsonErr;
  status = cli::InspectCommand(database, layoutJson, layoutJsonErr, cli::OutputFormat::kJson);
  const auto parsed = nlohmann::json::parse(layoutJson.str());
  Require(parsed.contains("error") == (status == cli::kExitFailure));
  Require(layoutJsonErr.str() == (status == cli::kExitOk ? "" : kShortReadLine));
  if (status == cli::kExitOk) Require(parsed.at("records").size() == *nameCount);
  Require(fuzzing::FolderHolds(1));
  return 0;
}

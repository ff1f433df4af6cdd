// Opening and splice over arbitrary bytes: the output must follow the splice
// rule exactly, or the library must fail cleanly and leave nothing behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "motion/error.h"
#include "motion/opening.h"
#include "motion/splice.h"
#include "tests/faults/fault_injecting_file_system.h"
#include "tests/fuzz/fuzz_folder.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/reference_layout.h"
#include "tests/support/splice_rule.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string kEarlierOutput = "earlier output";

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto input = fuzzing::SplitInput(data, size);
  if (!input) return 0;
  const std::string database = fuzzing::FuzzFolder() + "/db";
  const std::string replacement = fuzzing::FuzzFolder() + "/motion";
  testing_support::WriteFile(database, input->database);
  testing_support::WriteFile(replacement, input->replacement);
  testing_support::WriteFile(database + "_new", kEarlierOutput);

  const fuzzing::ReferenceLayout reference(input->database);
  const auto nameCount = reference.OpenedNameCount();
  const auto record = reference.Record(input->selected);

  // Disk flushes would only slow the search down.
  faults::FaultInjectingFileSystem system;
  system.SkipRealSyncs(true);
  motion::FileSet files(system);
  uint32_t delivered = 0;
  bool opened = false;
  try {
    motion::OpenDatabase(files, database, [&](const std::string&) { ++delivered; });
    opened = true;
    Require(nameCount && delivered == *nameCount && files.front->nameCount == *nameCount);
    if (input->selected >= static_cast<int64_t>(*nameCount)) {
      // No name stands for the record: refused, whatever the file holds there.
      bool refused = false;
      try {
        motion::Splice(files, input->selected, replacement);
      } catch (const std::out_of_range&) {
        refused = true;
      }
      Require(refused && files.IsDatabaseOpen());
      Require(testing_support::ReadFile(database + "_new") == kEarlierOutput);
      motion::CloseFileSet(files);
      Require(testing_support::ReadFile(database) == input->database);
      Require(fuzzing::FolderHolds(3));
      return 0;
    }
    motion::Splice(files, input->selected, replacement);
    Require(record.has_value());
    Require(testing_support::ReadFile(database + "_new") ==
            testing_support::ExpectedSplice(input->database, record->offset, record->length, input->replacement));
  } catch (const motion::IoError& e) {
    Require(e.code() == motion::kReadBeyondEnd);
    Require(opened ? nameCount && !record : !nameCount);
    Require(testing_support::ReadFile(database + "_new") == kEarlierOutput);
    // A failed splice keeps the file set for a retry; dropping it must leave
    // nothing behind either.
    motion::CloseFileSet(files);
  }
  Require(testing_support::ReadFile(database) == input->database);
  Require(fuzzing::FolderHolds(3));
  return 0;
}

/*
 * Runs an opening and a splice and turns the result into values a test can compare. OpenAndSplice
 * works on a fault-injecting file system, whose journal supplies the counts.
 * ExpectRefusedEitherWay calls it with the bad file as database, then keeps one file set of its
 * own across a refused and an accepted replacement.
 */
#include "tests/faults/bad_input.h"

#include <gtest/gtest.h>

#include "motion/error.h"
#include "motion/engine/opening.h"
#include "motion/engine/splice.h"
#include "tests/faults/fault_injecting_file_system.h"
#include "tests/support/temp_dir.h"

namespace faults {

Outcome OpenAndSplice(const std::string& database, int64_t position, const std::string& replacement) {
  FaultInjectingFileSystem system;
  system.SkipRealSyncs(true);
  motion::FileSet files(system);
  Outcome outcome;
  try {
    motion::OpenDatabase(files, database, [&](const std::string& name) { outcome.names.push_back(name); });
    motion::Splice(files, position, replacement);
  } catch (const motion::IoError& e) {
    outcome.error = motion::ErrorMessage(e);
  }
  // Read after the catch, so a refused splice reports its counts too, beside the names passed on
  // before the error.
  outcome.operations = system.operations();
  for (const std::string& operation : system.journal()) outcome.writes += operation == "write" || operation == "copy";
  return outcome;
}

testing_support::DatabaseBuilder SmallDatabase() {
  return testing_support::DatabaseBuilder()
      .IndexEntries(1)
      .Name("Walk")
      .ShortRecord()
      .Name("Run")
      .LongRecord(3, 2)
      .Name("Jump")
      .ShortRecord(7)
      .Tail("tail");
}

void ExpectRefusedEitherWay(const std::string& path, const std::string& message, const std::string& database,
                            const std::string& good) {
  using testing_support::ReadFile;
  SCOPED_TRACE(path);
  testing_support::WriteFile(database + "_new", kEarlierOutput);
  // As the database.
  EXPECT_EQ(OpenAndSplice(path, 0, good).error, message);
  // As the replacement: refused before anything changes, so another file works.
  motion::FileSet files(motion::SystemFileSystem());
  motion::OpenDatabase(files, database, [](const std::string&) {});
  try {
    motion::Splice(files, 0, path);
    ADD_FAILURE() << "accepted";
  } catch (const motion::IoError& e) {
    EXPECT_EQ(motion::ErrorMessage(e), message);
  }
  EXPECT_EQ(ReadFile(database + "_new"), kEarlierOutput);
  motion::Splice(files, 0, good);
  // Record 0 has to start at byte 316 + 51 + 24 = 391 of `database`, and `good` has to hold at
  // least 16 bytes, or the two pieces differ in length.
  EXPECT_EQ(ReadFile(database + "_new").substr(316 + 3 * 17 + 24, 16), ReadFile(good).substr(0, 16));
}

}  // namespace faults

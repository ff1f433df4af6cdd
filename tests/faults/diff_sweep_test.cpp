// A diff with every file operation failing in turn, each way it can: the
// diff either fails, naming a database, or gives exactly the answer of a
// run without faults. A failure must never read as a difference.
#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "motion/engine/file_set.h"
#include "motion/error.h"
#include "motion/mod/diff.h"
#include "tests/faults/fault_injecting_file_system.h"
#include "tests/faults/system_errors.h"
#include "tests/support/database_builder.h"
#include "tests/support/temp_dir.h"

namespace {

using faults::Fault;
using faults::FaultInjectingFileSystem;
using faults::FaultKind;
using testing_support::DatabaseBuilder;
using testing_support::TempDir;
using testing_support::WriteFile;

// Everything a diff tells, as one comparable text.
std::string Told(const motion::mod::DatabaseDiff& diff) {
  // Two runs are compared by this text alone, so every field that should count as part of the
  // answer has to be written into it.
  std::string told;
  // A record Run, occurrence 0, that moves from position 1 to 2 and grows from 10 to 12 bytes
  // gives "changed Run/0 1>2 10>12".
  for (const auto& c : diff.changed)
    told += "changed " + c.name + "/" + std::to_string(c.occurrence) + " " + std::to_string(c.positionA) + ">" +
            std::to_string(c.positionB) + " " + std::to_string(c.a.length) + ">" + std::to_string(c.b.length) + "\n";
  for (const auto& lone : diff.onlyInA) told += "only-a " + lone.name + " " + std::to_string(lone.position) + "\n";
  for (const auto& lone : diff.onlyInB) told += "only-b " + lone.name + " " + std::to_string(lone.position) + "\n";
  // Each flag adds its word only when set, while the length and hash of A are always written, so a
  // run that misread A cannot match even if its list of differences does.
  told += std::string(diff.headerDiffers ? "header " : "") + (diff.indexTableDiffers ? "index " : "") +
          (diff.sectionWordDiffers ? "section " : "") + (diff.orderDiffers ? "order " : "") +
          (diff.tailDiffers ? "tail " : "") + "whole-a " + std::to_string(diff.wholeA.length) + " " +
          motion::mod::HashToHex(diff.wholeA.hash);
  return told;
}

struct Pair {
  const char* what;
  DatabaseBuilder a, b;
};

std::vector<Pair> Pairs() {
  // Each call builds a fresh builder, so what one side of a pair appends never shows up in the
  // other.
  auto base = [] {
    return DatabaseBuilder().IndexEntries(3).Name("Walk").ShortRecord(1).Name("Run").LongRecord(40, 3);
  };
  return {
      // Same names: the records compared side by side in blocks.
      {"same names", base().Name("Idle").ShortRecord(2).Tail("end"), base().Name("Idle").LongRecord(9, 2).Tail("end")},
      // A name changed: matched by name.
      {"names differ", base().Name("Idle").ShortRecord(2).Tail("end"),
       DatabaseBuilder()
           .IndexEntries(3)
           .Name("Walk")
           .ShortRecord(1)
           .Name("Run")
           .LongRecord(41, 3)
           .Name("Idle_v2")
           .ShortRecord(2)
           .Name("Jump")
           .ShortRecord(4)
           .Tail("end")},
  };
}

TEST(DiffFaultSweep, AFailedReadFailsTheDiffAndNeverReadsAsADifference) {
  // The 0 of the short read is a filler: errnoValue is read only for kErrno faults.
  const Fault kinds[] = {{FaultKind::kErrno, faults::kSystemErrors.ioError}, {FaultKind::kShortRead, 0}};
  int64_t cases = 0;
  for (const Pair& pair : Pairs()) {
    TempDir dir;
    const std::string pathA = dir.File("a.dat"), pathB = dir.File("b.dat");
    WriteFile(pathA, pair.a.Build());
    WriteFile(pathB, pair.b.Build());
    FaultInjectingFileSystem system;
    // Gives the told answer, or nullopt when the diff failed. The file sets are new on each call
    // but the file system is shared, so its count of operations runs on until Reset.
    auto run = [&]() -> std::optional<std::string> {
      motion::FileSet a(system), b(system);
      try {
        const motion::mod::DatabaseDiff diff = motion::mod::DiffDatabases(a, pathA, b, pathB);
        // B is left open for a mod's records; closing it, once the answer
        // stands, is the caller's step, not the diff's.
        try {
          b.Close();
        } catch (const motion::IoError&) {
        }
        return Told(diff);
      } catch (const std::runtime_error& e) {
        const std::string message = e.what();
        EXPECT_TRUE(message.starts_with(pathA + ": ") || message.starts_with(pathB + ": ")) << message;
        // A failed diff must leave neither database open, whichever of the two the fault hit.
        EXPECT_FALSE(a.IsDatabaseOpen());
        EXPECT_FALSE(b.IsDatabaseOpen());
        return std::nullopt;
      }
    };
    const std::optional<std::string> clean = run();
    ASSERT_TRUE(clean.has_value()) << pair.what;
    // A clean answer without a changed record would make the comparisons below prove little, so
    // both pairs are built to have one.
    ASSERT_NE(clean->find("changed"), std::string::npos) << *clean;
    // The clean run sets the range of the sweep, and the closing of B counts in it. Operations are
    // numbered from 1, as FailAt expects.
    const auto operations = static_cast<int64_t>(system.journal().size());
    for (int64_t k = 1; k <= operations; ++k) {
      for (const Fault& fault : kinds) {
        SCOPED_TRACE(std::string(pair.what) + ": operation " + std::to_string(k) + " of " + std::to_string(operations) +
                     " fails with " + faults::Describe(fault));
        // Reset has to come before FailAt: it returns the count to zero, so that k means the k-th
        // operation of this run, and it would also disarm a fault set earlier.
        system.Reset();
        system.FailAt(k, fault);
        const std::optional<std::string> told = run();
        // Some pairings change nothing, such as a short read due at a "stat" or at the end of a
        // file. They are not counted as cases.
        if (!system.faultTook()) continue;
        ++cases;
        // An empty result is a reported failure, which run has already checked. An answer given
        // despite the fault must be the clean one.
        if (told) {
          EXPECT_EQ(*told, *clean) << "a fault read as a difference";
        }
        if (HasFailure()) return;
      }
    }
  }
  std::cout << "diff fault sweep: " << cases << " operation-and-fault cases ran\n";
  EXPECT_GT(cases, 0);
}

}  // namespace

// Makes every file operation of an opening and a splice fail in turn, in every
// way a file system can fail, and checks that nothing is lost each time.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "motion/error.h"
#include "motion/engine/opening.h"
#include "motion/engine/splice.h"
#include "tests/faults/fault_injecting_file_system.h"
#include "tests/faults/system_errors.h"
#include "tests/support/database_builder.h"
#include "tests/support/splice_rule.h"
#include "tests/support/temp_dir.h"

namespace {

using faults::Fault;
using faults::FaultInjectingFileSystem;
using faults::FaultKind;
using testing_support::DatabaseBuilder;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

struct Fixture {
  const char* what;
  DatabaseBuilder database;
  int32_t position;
  std::string replacement;
  bool reopen;  // open twice before the splice, so that the first output is discarded
};

DatabaseBuilder ManyRecords(int count) {
  return DatabaseBuilder().IndexEntries(3).MixedRecords(count, 5, 3, 4).Tail("end of file");
}

std::vector<Fixture> Fixtures() {
  return {
      {"grow the last long record", DatabaseBuilder().Name("A").ShortRecord().Name("B").LongRecord(3, 2), 1,
       std::string(300, 'R'), false},
      {"remove the first record, after a reopening",
       DatabaseBuilder().IndexEntries(2).Name("A").ShortRecord().Name("B").ShortRecord(3).Tail("tail"), 0, "", true},
      // Over a megabyte on each side, so that buffers refill and copies take several blocks.
      {"large database and replacement", ManyRecords(9000), 8000, std::string((1 << 20) + 333, 'L'), false},
  };
}

struct Variant {
  const char* what;
  bool namedTemporaries;
  bool refuseKernelCopy;
};

constexpr Variant kVariants[] = {
    {"anonymous temporary, kernel copy", false, false},
    {"named temporary, kernel copy", true, false},
    {"anonymous temporary, read and write", false, true},
    {"named temporary, read and write", true, true},
};
constexpr const char* kVariantNames[] = {"anonymous_kernel_copy", "named_kernel_copy", "anonymous_read_write",
                                         "named_read_write"};

const faults::SystemErrors& kErrors = faults::kSystemErrors;

const Fault kFaults[] = {
    {FaultKind::kErrno, kErrors.notFound},
    {FaultKind::kErrno, kErrors.accessDenied},
    {FaultKind::kErrno, kErrors.noSpace},
    {FaultKind::kErrno, kErrors.ioError},
    {FaultKind::kShortRead, 0},
    {FaultKind::kShortWrite, 0},
};

std::string ExpectedMessage(const Fault& fault) {
  switch (fault.kind) {
    case FaultKind::kShortRead:
      return "Read beyond end of file.";
    case FaultKind::kShortWrite:
      return "Disk full.";
    case FaultKind::kErrno:
      break;
  }
  return motion::ErrorMessage(motion::ErrorCodeFromSystem({fault.errnoValue, std::system_category()}));
}

bool CanTake(const Fault& fault, const std::string& operation) {
  // A lookup of the output's name that finds nothing means a new output.
  if (operation == "identify" && fault.kind == FaultKind::kErrno && fault.errnoValue == kErrors.notFound) return false;
  if (fault.kind == FaultKind::kShortRead) return operation == "read" || operation == "copy";
  if (fault.kind == FaultKind::kShortWrite) return operation == "write";
  return true;
}

class Scene {
 public:
  Scene(const Fixture& fixture, FaultInjectingFileSystem& system) : fixture_(fixture), system_(system) {
    database_ = fixture.database.Build();
    const auto record = fixture.database.Records()[static_cast<size_t>(fixture.position)];
    expected_ = testing_support::ExpectedSplice(database_, record.offset, record.length, fixture.replacement);
    WriteFile(DatabasePath(), database_);
    WriteFile(dir_.File("motion.bin"), fixture.replacement);
  }

  const TempDir& Dir() const { return dir_; }
  std::string DatabasePath() const { return dir_.File("motions.dat"); }
  std::string NewPath() const { return DatabasePath() + "_new"; }
  const std::string& expected() const { return expected_; }
  motion::FileSet& files() { return *files_; }

  // Puts an earlier output in place, then runs the opening and the splice.
  // Returns the message of the error it raised, if any.
  std::optional<std::string> Run() {
    WriteFile(NewPath(), kEarlierOutput);
    leftover_.clear();
    // A fresh file set each time, as a program run starts with one.
    files_ = std::make_unique<motion::FileSet>(system_);
    try {
      Open();
      if (fixture_.reopen) Open();
      motion::Splice(*files_, fixture_.position, dir_.File("motion.bin"));
    } catch (const motion::IoError& e) {
      leftover_ = e.leftover();
      return motion::ErrorMessage(e);
    }
    return std::nullopt;
  }

  // A retry where the file set is still open, else a fresh opening.
  void Recover() {
    if (!files_->IsDatabaseOpen()) Open();
    motion::Splice(*files_, fixture_.position, dir_.File("motion.bin"));
  }

  // The names the last successful opening delivered.
  const std::vector<std::string>& names() const { return names_; }
  // A temporary that the last error reported it could not remove.
  const std::string& leftover() const { return leftover_; }

  std::string Output() const { return ReadFile(NewPath()); }
  bool DatabaseIntact() const { return ReadFile(DatabasePath()) == database_; }
  // Entries besides the database, its output and the replacement.
  std::vector<std::string> Strays() const {
    std::vector<std::string> strays;
    for (const std::string& name : dir_.Entries())
      if (name != "motions.dat" && name != "motions.dat_new" && name != "motion.bin") strays.push_back(name);
    return strays;
  }

  static inline const std::string kEarlierOutput = "an earlier output that must survive";

 private:
  void Open() {
    names_.clear();
    motion::OpenDatabase(*files_, DatabasePath(), [&](const std::string& name) { names_.push_back(name); });
  }

  const Fixture& fixture_;
  FaultInjectingFileSystem& system_;
  TempDir dir_;
  std::unique_ptr<motion::FileSet> files_;
  std::string database_;
  std::string expected_;
  std::vector<std::string> names_;
  std::string leftover_;
};

std::string Join(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) joined += name + " ";
  return joined;
}

// One test per variant, so that the sweeps run side by side.
class FaultSweepOfVariant : public testing::TestWithParam<size_t> {};

TEST_P(FaultSweepOfVariant, EveryOperationFailingInEveryWayLosesNothing) {
  int64_t cases = 0;
  const Variant& variant = kVariants[GetParam()];
  {
    for (const Fixture& fixture : Fixtures()) {
      FaultInjectingFileSystem system({.namedTemporaries = variant.namedTemporaries});
      system.RefuseKernelCopy(variant.refuseKernelCopy);
      // Durability is not what a failing call puts at risk; syncs are counted
      // and can fail, but cost no disk flushes.
      system.SkipRealSyncs(true);
      Scene scene(fixture, system);

      ASSERT_EQ(scene.Run(), std::nullopt) << fixture.what;
      ASSERT_EQ(scene.Output(), scene.expected()) << fixture.what;
      const std::vector<std::string> operations = system.journal();
      const int64_t commit = system.lastCommit();
      const std::vector<std::string> names = scene.names();
      ASSERT_GT(commit, 0);

      for (int64_t k = 1; k <= static_cast<int64_t>(operations.size()); ++k) {
        for (const Fault& fault : kFaults) {
          const std::string& operation = operations[static_cast<size_t>(k - 1)];
          if (!CanTake(fault, operation)) continue;
          SCOPED_TRACE(std::string(variant.what) + ", " + fixture.what + ": operation " + std::to_string(k) + " (" +
                       operation + ") fails with " + faults::Describe(fault));
          system.Reset();
          system.FailAt(k, fault);
          std::optional<std::string> error = scene.Run();
          if (!system.faultTook()) {
            // Zero bytes read at the real end of the file is no fault at all.
            EXPECT_EQ(error, std::nullopt);
            continue;
          }
          ++cases;
          EXPECT_TRUE(scene.DatabaseIntact());
          // Until the output is kept the earlier one stands; after it, the complete new one.
          EXPECT_EQ(scene.Output(), k > commit ? scene.expected() : Scene::kEarlierOutput);
          EXPECT_EQ(error, ExpectedMessage(fault));
          EXPECT_EQ(scene.leftover(), "");
          if (scene.files().IsDatabaseOpen()) {
            // Kept for a retry: the opened state stands and the temporary is
            // empty again, with nothing else beside it.
            EXPECT_TRUE(scene.files().output().IsEmpty());
            EXPECT_TRUE(scene.files().replacements().empty());
            EXPECT_LE(scene.Strays().size(), 1u) << Join(scene.Strays());
            for (const std::string& stray : scene.Strays())
              EXPECT_EQ(std::filesystem::file_size(scene.Dir().File(stray)), 0u) << stray;
          } else {
            EXPECT_EQ(Join(scene.Strays()), "");
          }

          system.Reset();
          EXPECT_NO_THROW(scene.Recover());
          EXPECT_EQ(scene.names(), names);
          EXPECT_EQ(scene.Output(), scene.expected());
          EXPECT_EQ(Join(scene.Strays()), "");
          if (HasFailure()) return;
        }
      }
    }
  }
  std::cout << "fault sweep: " << cases << " operation-and-fault cases ran\n";
  EXPECT_GT(cases, 0);
}

INSTANTIATE_TEST_SUITE_P(Variants, FaultSweepOfVariant, testing::Range(size_t{0}, std::size(kVariants)),
                         [](const testing::TestParamInfo<size_t>& info) { return kVariantNames[info.param]; });

// A failure whose cleanup cannot remove the named temporary either: the
// error keeps its cause and names the file left behind, and that file is the
// only thing left besides the earlier output.
TEST(FaultSweep, ATemporaryThatCannotBeRemovedIsNamedInTheError) {
  if (!faults::RemovalCanFail()) GTEST_SKIP() << "The system removes the temporary itself when it is closed";
  const Fixture fixture = Fixtures()[0];
  FaultInjectingFileSystem system({.namedTemporaries = true});
  system.SkipRealSyncs(true);
  Scene scene(fixture, system);
  ASSERT_EQ(scene.Run(), std::nullopt);
  const std::vector<std::string> operations = system.journal();
  const int64_t commit = system.lastCommit();

  int named = 0;
  for (int64_t k = 1; k < commit; ++k) {
    SCOPED_TRACE("operation " + std::to_string(k) + " (" + operations[static_cast<size_t>(k - 1)] + ")");
    system.Reset();
    system.FailAt(k, {FaultKind::kErrno, kErrors.noSpace});
    system.FailRemovals(kErrors.ioError);
    std::optional<std::string> error = scene.Run();
    if (scene.files().IsDatabaseOpen()) {
      // Kept for a retry; giving up on it runs into the removal failure.
      EXPECT_EQ(error, "Disk full.");
      try {
        scene.files().Close();
        ADD_FAILURE() << "closing removed nothing and raised nothing";
      } catch (const motion::IoError& e) {
        error = motion::ErrorMessage(e);
        EXPECT_EQ(e.leftover(), scene.Dir().File(scene.Strays().at(0)));
        EXPECT_EQ(*error, kErrors.ioErrorMessage + (" The temporary file " + e.leftover() + " could not be removed."));
      }
    }
    EXPECT_EQ(scene.Output(), Scene::kEarlierOutput);
    std::vector<std::string> strays = scene.Strays();
    if (strays.empty()) {
      EXPECT_EQ(error, "Disk full.");  // failed before the temporary existed
    } else {
      ASSERT_EQ(strays.size(), 1u);
      EXPECT_TRUE(strays[0].starts_with(".") && strays[0].ends_with(".tmp")) << strays[0];
      if (error != "Disk full.")
        EXPECT_TRUE(error->ends_with(" The temporary file " + scene.Dir().File(strays[0]) + " could not be removed."))
            << *error;
      else
        ADD_FAILURE() << "a temporary was left without a word";
      std::filesystem::remove(scene.Dir().File(strays[0]));
      ++named;
    }
    system.FailRemovals(0);
  }
  EXPECT_GT(named, 0);
}

// A failure that is no file error, such as a list that refuses a name, must
// still name the temporary its cleanup could not remove.
TEST(FaultSweep, ALeftoverIsNamedWhateverTheFailure) {
  if (!faults::RemovalCanFail()) GTEST_SKIP() << "The system removes the temporary itself when it is closed";
  TempDir dir;
  WriteFile(dir.File("db"), DatabaseBuilder().Name("A").ShortRecord().Build());
  FaultInjectingFileSystem system({.namedTemporaries = true});
  system.FailRemovals(kErrors.ioError);
  motion::FileSet files(system);
  try {
    motion::OpenDatabase(files, dir.File("db"), [](const std::string&) { throw std::length_error("list is full"); });
    ADD_FAILURE() << "the sink's failure was swallowed";
  } catch (const std::exception& e) {
    std::vector<std::string> entries = dir.Entries();
    ASSERT_EQ(entries.size(), 2u);  // the database and the temporary left behind
    EXPECT_EQ(std::string(e.what()),
              "list is full The temporary file " + dir.File(entries[0]) + " could not be removed.");
  }
  EXPECT_FALSE(files.IsDatabaseOpen());
}

// A walk past tens of megabytes hands the front of the output to a helper
// thread that copies it meanwhile. Its failures must be raised and cleaned up
// like any other, though where they fall among the calls depends on timing.
TEST(FaultSweep, FailuresOfTheCopyOnAHelperThreadLoseNothing) {
  DatabaseBuilder builder;
  for (int i = 0; i < 1200; ++i) builder.Name("m" + std::to_string(i)).LongRecord(2, 4000);  // 32 KB each
  const Fixture fixture{"a 38 MB database, the chosen record near its end", builder, 1150, "R", false};
  FaultInjectingFileSystem system;
  system.SkipRealSyncs(true);
  Scene scene(fixture, system);
  ASSERT_EQ(scene.Run(), std::nullopt);
  ASSERT_TRUE(system.sawSeveralThreads()) << "the walk never copied ahead";
  const auto copies = std::count(system.journal().begin(), system.journal().end(), "copy");

  const Fault kinds[] = {{FaultKind::kErrno, kErrors.ioError},
                         {FaultKind::kErrno, kErrors.noSpace},
                         {FaultKind::kShortRead, 0}};
  int cases = 0;
  for (int64_t n = 1; n <= copies; ++n) {
    for (const Fault& fault : kinds) {
      SCOPED_TRACE("copy " + std::to_string(n) + " fails with " + faults::Describe(fault));
      system.Reset();
      system.FailNth("copy", n, fault);
      std::optional<std::string> error = scene.Run();
      if (!system.faultTook()) continue;  // timing made fewer copies this time
      ++cases;
      EXPECT_EQ(error, ExpectedMessage(fault));
      EXPECT_TRUE(scene.DatabaseIntact());
      EXPECT_EQ(scene.Output(), Scene::kEarlierOutput);
      EXPECT_LE(scene.Strays().size(), scene.files().IsDatabaseOpen() ? 1u : 0u);
      system.Reset();
      EXPECT_NO_THROW(scene.Recover());
      EXPECT_TRUE(scene.Output() == scene.expected());
      EXPECT_EQ(Join(scene.Strays()), "");
      if (HasFailure()) return;
    }
  }
  std::cout << "fault sweep: " << cases << " failing copies on the helper thread\n";
  EXPECT_GE(cases, 3);
}

}  // namespace

// --write-mod over a folder holding an older mod, with every file operation
// of the rewrite failing in turn (the diff's own are fault_sweep_test's): the folder holds the old mod
// or the new one, whole, every time, and what is left beside it is swept.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "motion/engine/file_set.h"
#include "motion/file/stale_temporaries.h"
#include "motion/file/temporary_name.h"
#include "motion/mod/diff.h"
#include "motion/mod/mod_folder.h"
#include "tests/faults/fault_injecting_file_system.h"
#include "tests/faults/system_errors.h"
#include "tests/support/database_builder.h"
#include "tests/support/temp_dir.h"

namespace {

using faults::Fault;
using faults::FaultInjectingFileSystem;
using faults::FaultKind;
using testing_support::DatabaseBuilder;
using testing_support::FolderContents;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

DatabaseBuilder Database(uint32_t runKeys, int idleSelector, int jumpSelector) {
  return DatabaseBuilder()
      .Name("Walk")
      .ShortRecord(1)
      .Name("Run")
      .LongRecord(runKeys, 1)
      .Name("Idle")
      .ShortRecord(idleSelector)
      .Name("Jump")
      .ShortRecord(jumpSelector)
      .Tail("end");
}

size_t HiddenFoldersIn(const std::string& folder) {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    count += motion::IsHiddenFolderName(entry.path().filename().string());
  return count;
}

class Scene {
 public:
  Scene() {
    WriteFile(pathA_, Database(2, 2, 3).Build());
    WriteFile(pathOld_, Database(3, 5, 3).Build());
    WriteFile(pathNew_, Database(2, 2, 7).Build());
  }
  std::string Mod() const { return dir_.File("mod"); }
  const std::string& Folder() const { return dir_.path(); }

  // Two records and their bases, written without faults.
  void WriteOldMod() {
    std::filesystem::remove_all(Mod());
    Write(motion::SystemFileSystem(), pathOld_, [] {});
  }
  // One record and its base, over the old mod; `armed` runs between the
  // diff and the writing. The error's text, if any.
  std::optional<std::string> WriteNewMod(motion::FileSystem& system, const std::function<void()>& armed) {
    try {
      Write(system, pathNew_, armed);
    } catch (const std::exception& e) {
      return e.what();
    }
    return std::nullopt;
  }

 private:
  void Write(motion::FileSystem& system, const std::string& pathB, const std::function<void()>& armed) {
    motion::FileSet a(system), b(system);
    const motion::mod::DatabaseDiff diff = motion::mod::DiffDatabases(a, pathA_, b, pathB);
    armed();
    motion::mod::WriteModOptions options;
    options.withBase = true;
    options.baseDatabase = pathA_;
    options.info.title = "sweep";
    motion::mod::WriteMod(b, diff, Mod(), options);
  }

  TempDir dir_;
  std::string pathA_ = dir_.File("a.dat");
  std::string pathOld_ = dir_.File("old.dat");
  std::string pathNew_ = dir_.File("new.dat");
};

TEST(ModFolderSweep, EveryOperationFailingLeavesTheOldModOrTheNewOneWhole) {
  const faults::SystemErrors& errors = faults::kSystemErrors;
  const Fault kFaults[] = {{FaultKind::kErrno, errors.ioError},
                           {FaultKind::kErrno, errors.noSpace},
                           {FaultKind::kShortRead, 0}};
  FaultInjectingFileSystem system;
  system.SkipRealSyncs(true);
  Scene scene;
  scene.WriteOldMod();
  const auto oldMod = FolderContents(scene.Mod());
  ASSERT_EQ(oldMod.size(), 5u);
  ASSERT_EQ(scene.WriteNewMod(system, [&] { system.Reset(); }), std::nullopt);
  const auto newMod = FolderContents(scene.Mod());
  ASSERT_EQ(newMod.size(), 3u);
  const std::vector<std::string> operations = system.journal();
  const auto replace = std::find(operations.begin(), operations.end(), "replace folder");
  ASSERT_NE(replace, operations.end());
  const int64_t replaceAt = replace - operations.begin() + 1;
  ASSERT_EQ(HiddenFoldersIn(scene.Folder()), 0u);

  int64_t cases = 0, refused = 0, completed = 0;
  for (int64_t k = 1; k <= static_cast<int64_t>(operations.size()); ++k) {
    for (const Fault& fault : kFaults) {
      const std::string& operation = operations[static_cast<size_t>(k - 1)];
      if (fault.kind == FaultKind::kShortRead && operation != "read" && operation != "copy") continue;
      SCOPED_TRACE("operation " + std::to_string(k) + " (" + operation + ") fails with " + faults::Describe(fault));
      scene.WriteOldMod();
      const std::optional<std::string> error = scene.WriteNewMod(system, [&] {
        system.Reset();
        system.FailAt(k, fault);
      });
      if (!system.faultTook()) {
        EXPECT_EQ(error, std::nullopt);
        continue;
      }
      ++cases;
      const auto now = FolderContents(scene.Mod());
      if (error) {
        // Refused, or the new mod abandoned with nothing of it left; never
        // once the new mod is in place, after which taking the old one
        // away is housekeeping.
        EXPECT_LE(k, replaceAt);
        EXPECT_EQ(now, oldMod);
        EXPECT_EQ(HiddenFoldersIn(scene.Folder()), 0u);
      } else {
        // A failure that changes nothing (closing a file only read) or one
        // in the housekeeping: the new mod stands, and what is left of the
        // old one waits, hidden, for the next sweep.
        EXPECT_EQ(now, newMod);
        motion::RemoveStaleTemporaries(scene.Folder() + "/");
        EXPECT_EQ(HiddenFoldersIn(scene.Folder()), 0u);
      }
      ++(error ? refused : completed);
      if (HasFailure()) return;
    }
  }
  std::cout << "mod folder sweep: " << cases << " operation-and-fault cases ran, " << refused
            << " left the old mod, " << completed << " the new one\n";
  EXPECT_GT(refused, 20);
  EXPECT_GT(completed, 5);
}

}  // namespace

// --write-mod over a folder holding an older mod, with every file operation
// of the rewrite failing in turn (the diff's own are fault_sweep_test's): the folder holds the old mod
// or the new one, whole, every time, and what is left beside it is swept.
// The folder changing just before the exchange, and an old mod that a run
// killed between its renames left aside and that cannot be moved back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "motion/engine/file_set.h"
#include "motion/error.h"
#include "motion/file/file_system_wrapper.h"
#include "motion/file/stale_temporaries.h"
#include "motion/file/temporary_name.h"
#include "motion/mod/diff.h"
#include "motion/mod/mod_folder.h"
#include "motion/mod/mod_json.h"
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
  std::string Beside(const std::string& name) const { return dir_.File(name); }
  const std::string& Folder() const { return dir_.path(); }

  // Two records and their bases, written without faults.
  void WriteOldMod() {
    std::filesystem::remove_all(Mod());
    Write(motion::SystemFileSystem(), pathOld_, [] {});
  }
  // One record and its base, over the old mod; `armed` runs between the
  // diff and the writing. The error's text, if any.
  std::optional<std::string> WriteNewMod(motion::FileSystem& system, const std::function<void()>& armed,
                                         bool raise = false) {
    try {
      Write(system, pathNew_, armed);
    } catch (const std::exception& e) {
      if (raise) throw;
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
  std::cout << "mod folder sweep: " << cases << " operation-and-fault cases ran, " << refused << " left the old mod, "
            << completed << " the new one\n";
  EXPECT_GT(refused, 20);
  EXPECT_GT(completed, 5);
}

// Replacing by two renames, as every Windows run does (strace reaches no
// further than the POSIX half): the run stops at each operation in turn,
// every primitive of the replace included, so that everything after fails
// as after a kill. The folder then holds the old mod or the new one whole,
// or, stopped between the two renames, is missing with the old mod whole
// beside it; the next run moves it back, writes, and leaves nothing hidden.
TEST(ModFolderSweep, StoppedAtAnyStepOfTheTwoRenamesTheNextRunRecovers) {
  Scene scene;
  FaultInjectingFileSystem system;
  system.SkipRealSyncs(true);
  system.WatchPrimitivesOfReplace(true, true);
  scene.WriteOldMod();
  const auto oldMod = FolderContents(scene.Mod());
  ASSERT_EQ(scene.WriteNewMod(system, [&] { system.Reset(); }), std::nullopt);
  const auto newMod = FolderContents(scene.Mod());
  const std::vector<std::string> operations = system.journal();
  ASSERT_EQ(std::count(operations.begin(), operations.end(), "exchange"), 1);

  const Fault stop{FaultKind::kErrno, faults::kSystemErrors.ioError};
  int between = 0;
  for (int64_t k = 1; k <= static_cast<int64_t>(operations.size()); ++k) {
    SCOPED_TRACE("stopped at operation " + std::to_string(k) + " (" + operations[static_cast<size_t>(k - 1)] + ")");
    scene.WriteOldMod();
    system.Reset();  // the stop of the step before ends with it, before this diff
    (void)scene.WriteNewMod(system, [&] {
      system.Reset();
      system.StopAt(k, stop);
    });
    ASSERT_TRUE(system.faultTook());  // the write reached the step
    std::vector<std::string> aside;
    for (const auto& entry : std::filesystem::directory_iterator(scene.Folder()))
      if (motion::IsMovedAsideName(entry.path().filename().string(), nullptr)) aside.push_back(entry.path().string());
    if (!std::filesystem::exists(scene.Mod())) {
      ASSERT_EQ(aside.size(), 1u);
      EXPECT_EQ(FolderContents(aside[0]), oldMod);
      ++between;
    } else {
      const auto now = FolderContents(scene.Mod());
      EXPECT_TRUE(now == oldMod || now == newMod);
    }
    FaultInjectingFileSystem next;
    next.SkipRealSyncs(true);
    next.WatchPrimitivesOfReplace(true, true);
    EXPECT_EQ(scene.WriteNewMod(next, [] {}), std::nullopt);
    EXPECT_EQ(FolderContents(scene.Mod()), newMod);
    EXPECT_EQ(HiddenFoldersIn(scene.Folder()), 0u);
    if (HasFailure()) return;
  }
  EXPECT_EQ(between, 1);  // the one step between the two renames
}

// Runs `hook` once, just before the first exchange: whatever it does to the
// folder happens after the folder was judged and the new mod written.
class ChangeBeforeExchange final : public motion::FileSystemWrapper {
 public:
  explicit ChangeBeforeExchange(std::function<void()> hook)
      : FileSystemWrapper(motion::SystemFileSystem()), hook_(std::move(hook)) {}
  std::error_code ReplaceFolder(const std::string& path, const std::string& replacement,
                                std::string* oldPath) override {
    if (hook_) std::exchange(hook_, nullptr)();
    return FileSystemWrapper::ReplaceFolder(path, replacement, oldPath);
  }

 private:
  std::function<void()> hook_;
};

// Whatever comes into the folder, or takes its place, while the new mod is
// written is never taken for the old mod: the folder is put back as it was
// then, the run fails with a code of its own, and nothing is lost.
TEST(ModFolderChange, AFolderThatChangedBeforeTheExchangeIsPutBackWhole) {
  Scene scene;
  const std::string mod = scene.Mod(), kept = scene.Beside("kept");
  struct Case {
    const char* what;
    std::function<void()> change;
    const char* standing;  // what the folder holds after, among the rest
  };
  const std::vector<Case> cases = {
      {"a file of the user's added", [&] { WriteFile(mod + "/notes.txt", "mine"); }, "notes.txt"},
      {"a folder added", [&] { std::filesystem::create_directory(mod + "/photos"); }, "photos"},
      {"a file of the mod replaced by another of that name",
       [&] {
         // Made before the old one goes, so that it cannot reuse its inode.
         WriteFile(mod + "/mod.json.new", ReadFile(mod + "/mod.json"));
         std::filesystem::rename(mod + "/mod.json.new", mod + "/mod.json");
       },
       "mod.json"},
      {"another folder put in its place",
       [&] {
         std::filesystem::rename(mod, kept);
         std::filesystem::create_directory(mod);
         WriteFile(mod + "/holiday.jpg", "photo");
       },
       "holiday.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(kept);
    scene.WriteOldMod();
    const auto oldMod = FolderContents(scene.Mod());
    std::map<std::string, std::string> changed;
    ChangeBeforeExchange system([&] {
      c.change();
      changed = FolderContents(mod);
    });
    int code = 0;
    std::string text;
    try {
      scene.WriteNewMod(
          system, [] {}, true);
    } catch (const motion::Error& e) {
      code = e.code();
      text = e.what();
    }
    EXPECT_EQ(code, motion::kModFolderChanged) << text;
    EXPECT_NE(text.find("changed while the new mod was written; it is left as it was"), std::string::npos) << text;
    EXPECT_EQ(FolderContents(mod), changed);
    EXPECT_TRUE(std::filesystem::exists(mod + "/" + c.standing));
    if (std::filesystem::exists(kept)) {
      EXPECT_EQ(FolderContents(kept), oldMod);
    }
    EXPECT_EQ(HiddenFoldersIn(scene.Folder()), 0u);
  }
}

// A link at the folder's name is replaced as a name; a folder put in the
// link's place meanwhile is no link, and goes back whole.
TEST(ModFolderChange, AFolderPutWhereALinkWasGoesBackWhole) {
  Scene scene;
  scene.WriteOldMod();
  const std::string mod = scene.Mod(), target = scene.Beside("target");
  std::filesystem::rename(mod, target);
  const auto oldMod = FolderContents(target);
  std::error_code linked;
  std::filesystem::create_directory_symlink(target, mod, linked);
  if (linked) GTEST_SKIP() << "cannot make a link to a folder here: " << linked.message();
  ChangeBeforeExchange system([&] {
    std::filesystem::remove(mod);
    std::filesystem::create_directory(mod);
    WriteFile(mod + "/holiday.jpg", "photo");
  });
  int code = 0;
  try {
    scene.WriteNewMod(
        system, [] {}, true);
  } catch (const motion::Error& e) {
    code = e.code();
  }
  EXPECT_EQ(code, motion::kModFolderChanged);
  EXPECT_FALSE(std::filesystem::is_symlink(mod));
  EXPECT_EQ(FolderContents(mod), (std::map<std::string, std::string>{{"holiday.jpg", "photo"}}));
  EXPECT_EQ(FolderContents(target), oldMod);
  EXPECT_EQ(HiddenFoldersIn(scene.Folder()), 0u);
}

// An old mod that a run killed between its two renames left aside comes
// back before anything is written; where that fails, the run stops and
// says where the old mod is, and it stays there, whole.
TEST(ModFolderChange, AnOldModThatCannotBeMovedBackIsNamedWhereItIs) {
  Scene scene;
  scene.WriteOldMod();
  const auto oldMod = FolderContents(scene.Mod());
  const std::string aside = scene.Beside(motion::HiddenOldFolderName("mod"));
  std::filesystem::rename(scene.Mod(), aside);
  FaultInjectingFileSystem system;
  system.SkipRealSyncs(true);
  const std::optional<std::string> error = scene.WriteNewMod(system, [&] {
    system.Reset();
    system.FailNth("rename", 1, {FaultKind::kErrno, faults::kSystemErrors.ioError});
  });
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find("The old mod is left at " + motion::mod::ShownText(aside) + "; move it back to " +
                        motion::mod::ShownText(scene.Mod()) + "."),
            std::string::npos)
      << *error;
  EXPECT_FALSE(std::filesystem::exists(scene.Mod()));
  EXPECT_EQ(FolderContents(aside), oldMod);
  // Once it can, the next run moves it back, then replaces it.
  EXPECT_EQ(scene.WriteNewMod(system, [&] { system.Reset(); }), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(aside));
  EXPECT_EQ(FolderContents(scene.Mod()).size(), 3u);
}

}  // namespace

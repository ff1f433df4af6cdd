// Inputs that change while they are read, in ways no size or time shows: a
// write within one clock tick of the in-memory file system keeps both, so
// only the file layer's watch on the open file can tell.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "motion/error.h"
#include "motion/file/file_system_wrapper.h"
#include "motion/engine/extract.h"
#include "motion/engine/opening.h"
#include "motion/engine/splice.h"
#include "tests/support/database_builder.h"
#include "tests/support/error_code.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/splice_rule.h"

namespace {

using testing_support::DatabaseBuilder;
using testing_support::ErrorCodeOf;
using testing_support::ExpectedSplice;
using testing_support::MemoryFileSystem;

const DatabaseBuilder kDatabase =
    DatabaseBuilder().Name("A").ShortRecord().Name("B").LongRecord(3, 2).Name("C").ShortRecord().Tail("tail");

void Open(motion::FileSet& files, const std::string& path) {
  motion::OpenDatabase(files, path, [](const std::string&) {});
}

// Runs `change` on `path`'s bytes the first time `trigger` is read once armed.
void ChangeOnFirstRead(MemoryFileSystem& system, const std::string& trigger, const std::string& path,
                       std::function<void(std::string&)> change) {
  system.OnRead([&system, trigger, path, change, done = false](const std::string& read) mutable {
    if (done || read != trigger) return;
    done = true;
    system.ChangeInPlace(path, change);
  });
}

void SameSizeRewrite(std::string& bytes) { bytes.replace(bytes.size() - 8, 4, "XXXX"); }

TEST(ChangedInput, SpliceRefusesAChangeNoTimestampShowsAndLeavesNothing) {
  struct Case {
    const char* what;
    const char* changed;  // the file changed, on the splice's first read of it
    std::function<void(std::string&)> change;
    int code;
    bool databaseStaysOpen;  // for a retry, as the opening still holds
  };
  const std::vector<Case> cases = {
      {"the database rewritten in place, same size", "db", SameSizeRewrite, motion::kDatabaseChanged, false},
      {"the replacement rewritten in place, same size", "rep", [](std::string& b) { b.replace(10, 4, "XXXX"); },
       motion::kReplacementChanged, true},
      {"the replacement grown", "rep", [](std::string& b) { b += "more"; }, motion::kReplacementChanged, true},
      {"the replacement cut: a short read", "rep", [](std::string& b) { b.resize(100); }, motion::kReplacementChanged,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem system;
    system.WriteFile("db", kDatabase.Build());
    system.WriteFile("db_new", "earlier output");
    system.WriteFile("rep", std::string(300, 'R'));
    motion::FileSet files(system);
    Open(files, "db");
    ChangeOnFirstRead(system, c.changed, c.changed, c.change);

    // The error names the file that changed, whichever it is.
    int code = 0;
    std::string named;
    try {
      motion::Splice(files, 1, "rep");
    } catch (const motion::Error& e) {
      code = e.code();
      named = e.path();
    }
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(named, c.changed);
    system.OnRead(nullptr);
    EXPECT_EQ(system.ReadFile("db_new"), "earlier output");
    EXPECT_EQ(system.FileCount(), 3u);
    EXPECT_EQ(files.IsDatabaseOpen(), c.databaseStaysOpen);
    EXPECT_TRUE(files.replacements().empty());

    // Once the change is over, the splice goes through on what the files hold now.
    if (!files.IsDatabaseOpen()) Open(files, "db");
    motion::Splice(files, 1, "rep");
    const std::string database = *system.ReadFile("db");
    const auto record = kDatabase.Records()[1];
    EXPECT_EQ(system.ReadFile("db_new"),
              ExpectedSplice(database, record.offset, record.length, *system.ReadFile("rep")));
  }
}

// A file system whose replacement "rep" is rewritten in place, keeping its
// size and time, the moment after the file layer's watch has been asked
// whether it changed: as late as a writer could strike.
class ChangedAfterCheck final : public motion::FileSystemWrapper {
 public:
  ChangedAfterCheck(MemoryFileSystem& memory, std::function<void(std::string&)> change)
      : FileSystemWrapper(memory), memory_(memory), change_(std::move(change)) {}

  std::error_code OpenForReading(const std::string& path, std::unique_ptr<motion::ReadableFile>* file) override {
    if (std::error_code e = target().OpenForReading(path, file)) return e;
    if (path == "rep") *file = std::make_unique<Watched>(std::move(*file), *this);
    return {};
  }

 private:
  class Watched final : public motion::ReadableFileWrapper {
   public:
    Watched(std::unique_ptr<motion::ReadableFile> file, ChangedAfterCheck& owner)
        : ReadableFileWrapper(std::move(file)), owner_(owner) {}
    std::error_code ChangedSinceOpened(bool* changed) override {
      std::error_code e = ReadableFileWrapper::ChangedSinceOpened(changed);
      owner_.memory_.ChangeInPlace("rep", owner_.change_);
      return e;
    }

   private:
    ChangedAfterCheck& owner_;
  };

  MemoryFileSystem& memory_;
  std::function<void(std::string&)> change_;
};

// The size words are made from the bytes the output holds: a replacement
// that changes after its check, when nothing of it is read any more, cannot
// reach the output, even where its last bytes are the output's last.
TEST(ChangedInput, AReplacementChangedAfterItsCheckCannotTearTheSizeWords) {
  const DatabaseBuilder database = DatabaseBuilder().Name("A").ShortRecord().Name("B").LongRecord(3, 2);
  const auto last = database.Records()[1];
  // The second is shorter than a size word: the trailing word reaches back
  // into the record before it.
  for (const std::string& replacement : {std::string(300, 'R'), std::string("RS")}) {
    SCOPED_TRACE(replacement.size());
    MemoryFileSystem memory;
    memory.WriteFile("db", database.Build());
    memory.WriteFile("rep", replacement);
    ChangedAfterCheck system(memory, [](std::string& bytes) { bytes.assign(bytes.size(), 'X'); });
    motion::FileSet files(system);
    Open(files, "db");
    motion::Splice(files, 1, "rep");
    EXPECT_EQ(memory.ReadFile("db_new"), ExpectedSplice(database.Build(), last.offset, last.length, replacement));
  }
}

TEST(ChangedInput, ExtractRefusesADatabaseChangedOrCutUnderfoot) {
  const auto record = kDatabase.Records()[1];
  struct Case {
    const char* what;
    std::function<void(std::string&)> change;
  };
  const std::vector<Case> cases = {
      {"rewritten in place, same size", [](std::string& b) { b.replace(60, 4, "XXXX"); }},
      // Cut inside the chosen record: the copy of it reads short.
      {"cut", [&](std::string& b) { b.resize(static_cast<size_t>(record.offset + 10)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem system;
    system.WriteFile("db", kDatabase.Build());
    motion::FileSet files(system);
    Open(files, "db");
    ChangeOnFirstRead(system, "db", "db", c.change);
    EXPECT_EQ(ErrorCodeOf([&] { motion::ExtractMotion(files, 1, "out"); }), motion::kDatabaseChanged);
    EXPECT_EQ(system.ReadFile("out"), std::nullopt);
    EXPECT_EQ(system.FileCount(), 1u);
    EXPECT_FALSE(files.IsDatabaseOpen());
  }
}

}  // namespace

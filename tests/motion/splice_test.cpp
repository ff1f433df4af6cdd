#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "motion/error.h"
#include "motion/file/file_system_wrapper.h"
#include "motion/format/layout.h"
#include "motion/engine/opening.h"
#include "motion/engine/splice.h"
#include "tests/support/database_builder.h"
#include "tests/support/error_code.h"
#include "tests/support/open_output.h"
#include "tests/support/splice_rule.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::DatabaseBuilder;
using testing_support::EntriesBesideOpenOutput;
using testing_support::ErrorCodeOf;
using testing_support::ExpectedSplice;
using testing_support::FileExists;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Uses the default output mode, which puts the result in db_new beside the database. The callback
// ignores the strings it is handed.
void Open(motion::FileSet& files, const std::string& path) {
  motion::OpenDatabase(files, path, [](const std::string&) {});
}

// Four bytes must be present from `offset` on, so the last word of a file is read at size() - 4.
uint32_t WordAt(const std::string& bytes, size_t offset) {
  return motion::LoadWord(reinterpret_cast<const unsigned char*>(bytes.data() + offset));
}

struct SpliceCase {
  const char* what;
  DatabaseBuilder database;
  int64_t position;
  std::string replacement;
};

std::vector<SpliceCase> SpliceCases() {
  const std::string bytes200(200, 'R');
  return {
      {"grow a short record at s = 0",
       DatabaseBuilder().LeadingSizeWord(900).Name("A").ShortRecord().Name("B").LongRecord(3, 2).Tail("tail"), 0,
       bytes200},
      {"shrink a long record", DatabaseBuilder().Name("A").ShortRecord().Name("B").LongRecord(3, 2).Tail("tail"), 1,
       "tiny"},
      {"equal length", DatabaseBuilder().Name("A").ShortRecord(4).Name("B").ShortRecord().Tail("tail"), 0,
       std::string(112, 'E')},
      {"empty replacement removes the record", DatabaseBuilder().Name("A").ShortRecord().Name("B").ShortRecord(), 0,
       ""},
      {"K = 1 and J = 0 is 124 bytes",
       DatabaseBuilder().Name("A").LongRecord(1, 0).Name("B").ShortRecord().Tail("tail"), 1, bytes200},
      {"only the fifteenth selector set is a short record",
       DatabaseBuilder().Name("A").ShortRecord(14).Name("B").LongRecord(2, 5), 1, "xyz"},
      {"names with no records after the chosen one", DatabaseBuilder().Name("A").ShortRecord().Name("B"), 0, "abc"},
      {"last record ends the file, replacement under four bytes",
       DatabaseBuilder().TrailingSizeWord(777).Name("A").ShortRecord().Name("B").ShortRecord(), 1, "xy"},
      {"last record ends the file, long replacement",
       DatabaseBuilder().Name("A").ShortRecord().Name("B").LongRecord(4, 1), 1, bytes200},
      {"leading size word wraps below zero", DatabaseBuilder().LeadingSizeWord(0).Name("A").ShortRecord().Tail("t"), 0,
       std::string(111, 'w')},
      {"index table and many records",
       DatabaseBuilder()
           .IndexEntries(5)
           .Name("A")
           .ShortRecord()
           .Name("B")
           .LongRecord(2, 2)
           .Name("C")
           .ShortRecord(7)
           .Name("D")
           .LongRecord(1, 9)
           .Tail("tail bytes"),
       2, bytes200},
  };
}

TEST(Splice, OutputFollowsTheSpliceRule) {
  for (SpliceCase& c : SpliceCases()) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string database = c.database.Build();
    WriteFile(dir.File("db"), database);
    WriteFile(dir.File("motion"), c.replacement);
    motion::FileSet files(motion::SystemFileSystem());
    Open(files, dir.File("db"));
    motion::Splice(files, c.position, dir.File("motion"));
    EXPECT_FALSE(files.IsDatabaseOpen());
    auto record = c.database.Records()[static_cast<size_t>(c.position)];
    const std::string output = ReadFile(dir.File("db_new"));
    EXPECT_EQ(output, ExpectedSplice(database, record.offset, record.length, c.replacement));
    EXPECT_EQ(output.size(), database.size() + c.replacement.size() - static_cast<size_t>(record.length));
    EXPECT_EQ(ReadFile(dir.File("db")), database);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"db", "db_new", "motion"}));
  }
}

TEST(Splice, SizeWordsMoveByTheChangeInLength) {
  TempDir dir;
  auto spliceOnce = [&](DatabaseBuilder builder, const std::string& replacement) {
    WriteFile(dir.File("db"), builder.Build());
    WriteFile(dir.File("motion"), replacement);
    motion::FileSet files(motion::SystemFileSystem());
    Open(files, dir.File("db"));
    motion::Splice(files, 0, dir.File("motion"));
    return ReadFile(dir.File("db_new"));
  };
  // 112 bytes replaced by 200: both words grow by 88.
  std::string grown =
      spliceOnce(DatabaseBuilder().LeadingSizeWord(900).TrailingSizeWord(5000).Name("A").ShortRecord().Tail("tail"),
                 std::string(200, 'R'));
  EXPECT_EQ(WordAt(grown, 0), 988u);
  EXPECT_EQ(WordAt(grown, grown.size() - 4), 5088u);
  // One byte shorter: a leading word of 0 wraps to the largest value.
  std::string shrunk =
      spliceOnce(DatabaseBuilder().LeadingSizeWord(0).Name("A").ShortRecord().Tail("tail"), std::string(111, 'R'));
  EXPECT_EQ(WordAt(shrunk, 0), 0xFFFFFFFFu);
  // Equal length: the output differs from the database only inside the record.
  DatabaseBuilder same = DatabaseBuilder().Name("A").ShortRecord().Name("B").ShortRecord().Tail("tail");
  std::string equal = spliceOnce(same, std::string(112, 'E'));
  std::string database = same.Build();
  ASSERT_EQ(equal.size(), database.size());
  auto record = same.Records()[0];
  EXPECT_EQ(equal.substr(0, record.offset), database.substr(0, record.offset));
  EXPECT_EQ(equal.substr(record.offset + 112), database.substr(record.offset + 112));
}

TEST(Splice, AMissingReplacementChangesNothingAndARetryCompletes) {
  TempDir dir;
  DatabaseBuilder builder = DatabaseBuilder().Name("A").ShortRecord().Name("B").LongRecord(2, 1);
  const std::string database = builder.Build();
  WriteFile(dir.File("db"), database);
  WriteFile(dir.File("db_new"), "earlier result");
  WriteFile(dir.File("motion"), "replacement");
  motion::FileSet files(motion::SystemFileSystem());
  Open(files, dir.File("db"));
  // The missing file is reported without touching the earlier db_new, and the database stays open,
  // so the second call can complete on the same file set and replace that earlier result.
  EXPECT_EQ(ErrorCodeOf([&] { motion::Splice(files, 1, dir.File("missing")); }), motion::kFileNotFound);
  EXPECT_TRUE(files.IsDatabaseOpen());
  EXPECT_EQ(ReadFile(dir.File("db_new")), "earlier result");
  motion::Splice(files, 1, dir.File("motion"));
  auto record = builder.Records()[1];
  EXPECT_EQ(ReadFile(dir.File("db_new")), ExpectedSplice(database, record.offset, record.length, "replacement"));
}

TEST(Splice, AFailedWalkRestoresTheOpenedStateForARetry) {
  struct Case {
    const char* what;
    DatabaseBuilder database;
    int64_t failing;
  };
  std::string lastKeyCountZero = DatabaseBuilder().Name("A").ShortRecord().Name("B").LongRecord(1, 0).Build();
  // The last record is LongRecord(1, 0), 124 bytes long, and it ends the file. Its K word
  // therefore starts at byte 124 - 28 = 96 of the record. Four zero bytes make it 0 in any byte
  // order.
  lastKeyCountZero.replace(lastKeyCountZero.size() - 28, 4, std::string(4, '\0'));  // K = 0
  // In both cases record 0 is whole and the trouble lies at position 1: there B has a name but no
  // record, or its record lacks its last 10 bytes. That is why position 1 fails and position 0 can
  // still be spliced afterwards.
  const std::vector<Case> cases = {
      {"more names than records", DatabaseBuilder().Name("A").ShortRecord().Name("B"), 1},
      {"a record cut short", DatabaseBuilder().Name("A").ShortRecord().Name("B").LongRecord(2, 1000), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string database = c.database.Build();
    // The builder makes whole records, so the cut is made on the built bytes. It is tied to the
    // text of `what`, so that label has to be changed in both places.
    if (std::string(c.what) == "a record cut short") database.resize(database.size() - 10);
    WriteFile(dir.File("db"), database);
    WriteFile(dir.File("db_new"), "earlier result");
    WriteFile(dir.File("motion"), "replacement");
    motion::FileSet files(motion::SystemFileSystem());
    Open(files, dir.File("db"));
    EXPECT_EQ(ErrorCodeOf([&] { motion::Splice(files, c.failing, dir.File("motion")); }), motion::kReadBeyondEnd);
    EXPECT_EQ(ReadFile(dir.File("db_new")), "earlier result");
    EXPECT_EQ(EntriesBesideOpenOutput(dir), (std::vector<std::string>{"db", "db_new", "motion"}));
    ASSERT_TRUE(files.IsDatabaseOpen());
    // Repeats the splice with the file set whose walk has just failed, so the walk has to start
    // again from where the opening left it. The expectation uses the cut bytes; the cut is at the
    // end and does not move record 0.
    motion::Splice(files, 0, dir.File("motion"));
    auto record = c.database.Records()[0];
    EXPECT_EQ(ReadFile(dir.File("db_new")), ExpectedSplice(database, record.offset, record.length, "replacement"));
  }
  TempDir dir;
  WriteFile(dir.File("db"), lastKeyCountZero);
  WriteFile(dir.File("motion"), "m");
  motion::FileSet files(motion::SystemFileSystem());
  Open(files, dir.File("db"));
  EXPECT_EQ(ErrorCodeOf([&] { motion::Splice(files, 1, dir.File("motion")); }), motion::kReadBeyondEnd);
  // There was no db_new beforehand, so this failure must not create one either.
  EXPECT_FALSE(FileExists(dir.File("db_new")));
}

TEST(Splice, APositionThatNamesNoMotionIsRefusedAndChangesNothing) {
  TempDir dir;
  DatabaseBuilder builder = DatabaseBuilder().Name("A").ShortRecord().Name("B").ShortRecord().ShortRecord();
  const std::string database = builder.Build();
  WriteFile(dir.File("db"), database);
  WriteFile(dir.File("db_new"), "earlier result");
  WriteFile(dir.File("motion"), "replacement");
  motion::FileSet files(motion::SystemFileSystem());
  Open(files, dir.File("db"));
  // Record 2 exists in the file, but no name stands for it.
  for (int64_t position : {int64_t{2}, int64_t{-1}, int64_t{1} << 40}) {
    EXPECT_EQ(ErrorCodeOf([&] { motion::Splice(files, position, dir.File("motion")); }), motion::kMotionOutOfRange)
        << position;
    EXPECT_TRUE(files.IsDatabaseOpen());
    EXPECT_TRUE(files.output().IsEmpty());
    EXPECT_EQ(ReadFile(dir.File("db_new")), "earlier result");
  }
  motion::Splice(files, 1, dir.File("motion"));
  auto record = builder.Records()[1];
  EXPECT_EQ(ReadFile(dir.File("db_new")), ExpectedSplice(database, record.offset, record.length, "replacement"));
}

// The commit names the finished file under a hidden name, then renames it;
// a rename that fails must take the hidden name back.
TEST(Splice, ACommitThatCannotTakeTheNameLeavesNothingAndCanBeRetried) {
  TempDir dir;
  DatabaseBuilder builder = DatabaseBuilder().Name("A").ShortRecord().Tail("tail");
  const std::string database = builder.Build();
  WriteFile(dir.File("db"), database);
  WriteFile(dir.File("motion"), "replacement");
  // A folder that is not empty stands where the output should go, so a file cannot be renamed over
  // it. The splice gets as far as the commit and fails only there.
  std::filesystem::create_directories(dir.File("db_new/in the way"));
  motion::FileSet files(motion::SystemFileSystem());
  Open(files, dir.File("db"));
  EXPECT_EQ(ErrorCodeOf([&] { motion::Splice(files, 0, dir.File("motion")); }), motion::kFileAccessDenied);
  // The db_new listed here is still the folder. A hidden name left by the failed rename would
  // appear as a further entry.
  EXPECT_EQ(EntriesBesideOpenOutput(dir), (std::vector<std::string>{"db", "db_new", "motion"}));
  ASSERT_TRUE(files.IsDatabaseOpen());
  // With the obstacle gone, the same file set must be able to produce the whole output again and
  // commit it.
  std::filesystem::remove_all(dir.File("db_new"));
  motion::Splice(files, 0, dir.File("motion"));
  auto record = builder.Records()[0];
  EXPECT_EQ(ReadFile(dir.File("db_new")), ExpectedSplice(database, record.offset, record.length, "replacement"));
}

}  // namespace

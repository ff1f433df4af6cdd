/*
 * Checks what opening a database yields and what it leaves on disk: names decoded in file order, a
 * front part whose counts and motion section offset agree with the bytes built, and no visible
 * output before a splice. The databases are built in memory, written into a temporary directory
 * and opened through a FileSet, whose state the expectations then read. Failures are compared as
 * error codes, where 0 means that nothing was thrown. The path length rule is also tested alone,
 * on strings that name no file.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "motion/error.h"
#include "motion/engine/opening.h"
#include "tests/support/database_builder.h"
#include "tests/support/error_code.h"
#include "tests/support/open_output.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::DatabaseBuilder;
using testing_support::EntriesBesideOpenOutput;
using testing_support::ErrorCodeOf;
using testing_support::FileExists;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// The list comes back only if the opening succeeds: when OpenDatabase throws, the names gathered
// so far are lost with it. A test that must see them after a failure passes its own sink.
std::vector<std::string> OpenAndCollect(motion::FileSet& files, const std::string& path) {
  std::vector<std::string> names;
  motion::OpenDatabase(files, path, [&](const std::string& name) { names.push_back(name); });
  return names;
}

TEST(Opening, DecodesNamesInFileOrder) {
  struct Case {
    std::string field;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"Walk", "Walk"},
      {std::string("AB\0C", 4), "ABC"},  // an inner zero does not end the name
      {"", ""},                          // an empty name is still an entry
      {"ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNOPQ"},
      {"caf\xE9 \x80\x81", "caf\xC3\xA9 \xE2\x82\xAC\xC2\x81"},  // Windows-1252 to UTF-8
  };
  DatabaseBuilder builder;
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    // Each name gets its own record, so the name count and the records agree. The 17-letter case
    // fills its field completely and leaves no zero to end it.
    builder.Name(c.field).ShortRecord();
    expected.push_back(c.shown);
  }
  TempDir dir;
  WriteFile(dir.File("db"), builder.IndexEntries(2).Build());
  motion::FileSet files(motion::SystemFileSystem());
  EXPECT_EQ(OpenAndCollect(files, dir.File("db")), expected);
  EXPECT_TRUE(files.IsDatabaseOpen());
  EXPECT_EQ(files.front().motionSection, builder.MotionSectionOffset());
}

TEST(Opening, EmptyCountsGiveAnEmptyListAndTheFrontPartEndsRightThere) {
  TempDir dir;
  for (uint32_t indexCount : {0u, 3u}) {
    DatabaseBuilder builder;
    builder.IndexEntries(indexCount);
    WriteFile(dir.File("db"), builder.Build());
    motion::FileSet files(motion::SystemFileSystem());
    EXPECT_TRUE(OpenAndCollect(files, dir.File("db")).empty());
    // Without names the front part is 304 bytes, the four-byte name count and the four-byte index
    // count, 312 in all. Each index entry adds 24, so three put the motion section at 384.
    EXPECT_EQ(files.front().motionSection, 312 + 24 * int64_t{indexCount});
  }
}

TEST(Opening, LeavesNothingOnDiskUntilASplice) {
  TempDir dir;
  WriteFile(dir.File("db"), DatabaseBuilder().Name("A").ShortRecord().Build());
  WriteFile(dir.File("db_new"), "earlier result");
  motion::FileSet files(motion::SystemFileSystem());
  OpenAndCollect(files, dir.File("db"));
  EXPECT_EQ(EntriesBesideOpenOutput(dir), (std::vector<std::string>{"db", "db_new"}));
  EXPECT_EQ(ReadFile(dir.File("db_new")), "earlier result");
  // Closing without a splice must drop the pending output and leave the earlier db_new as it was.
  files.Close();
  EXPECT_FALSE(files.IsDatabaseOpen());
  EXPECT_EQ(ReadFile(dir.File("db_new")), "earlier result");
}

TEST(Opening, CountsLargerThanTheFileFailAtOnce) {
  TempDir dir;
  for (bool hugeNames : {true, false}) {
    DatabaseBuilder builder;
    builder.Name("A").ShortRecord();
    std::string bytes = builder.Build();
    // The name count stands at 304. The index count follows the names, here one 17-byte field
    // after offset 308, so at 325.
    size_t at = hugeNames ? 304 : 308 + 17;
    bytes.replace(at, 4, "\xFF\xFF\xFF\xFF");
    WriteFile(dir.File("db"), bytes);
    motion::FileSet files(motion::SystemFileSystem());
    std::vector<std::string> names;
    auto collect = [&](const std::string& name) { names.push_back(name); };
    EXPECT_EQ(ErrorCodeOf([&] { motion::OpenDatabase(files, dir.File("db"), collect); }), motion::kReadBeyondEnd);
    // With a huge index count the name A is itself readable, yet it must not reach the sink: both
    // counts have to be checked before the first name is reported.
    EXPECT_TRUE(names.empty());
  }
}

TEST(Opening, RefusesMissingFilesAndOverlongPathsBeforeCreatingAnything) {
  TempDir dir;
  motion::FileSet files(motion::SystemFileSystem());
  auto open = [&](const std::string& path) { return ErrorCodeOf([&] { OpenAndCollect(files, path); }); };
  EXPECT_EQ(open(dir.File("missing")), motion::kFileNotFound);

  // The output path is four characters longer: 255 is the longest database path.
  const std::string database = DatabaseBuilder().Name("A").ShortRecord().Build();
  // With "_new" added, 255 becomes 259 characters, which is accepted, and 256 becomes 260, which
  // is refused although the database path alone would fit.
  for (size_t length : {255u, 256u}) {
    std::string path = dir.path() + "/";
    // The temporary directory's path must be shorter than the wanted length, or this unsigned
    // subtraction wraps round.
    path += std::string(length - path.size(), 'd');
    WriteFile(path, database);
    EXPECT_EQ(open(path), length == 255 ? 0 : motion::kInvalidFilename) << length;
    files.Close();
    EXPECT_FALSE(FileExists(path + "_new"));
  }
}

TEST(Opening, AnotherOpeningClosesTheFirst) {
  TempDir dir;
  WriteFile(dir.File("a"), DatabaseBuilder().Name("A1").ShortRecord().Name("A2").ShortRecord().Build());
  WriteFile(dir.File("b"), DatabaseBuilder().Name("B1").ShortRecord().Build());
  motion::FileSet files(motion::SystemFileSystem());
  OpenAndCollect(files, dir.File("a"));
  // The same FileSet is reused without a Close between, so the list, both paths and the counts
  // must all come from b, with nothing kept from a.
  EXPECT_EQ(OpenAndCollect(files, dir.File("b")), std::vector<std::string>{"B1"});
  EXPECT_EQ(files.database().path(), dir.File("b"));
  EXPECT_EQ(files.output().path(), dir.File("b") + "_new");
  EXPECT_EQ(files.front().nameCount, 1u);
  // A failed opening leaves no database open, not the earlier one.
  EXPECT_EQ(ErrorCodeOf([&] { OpenAndCollect(files, dir.File("missing")); }), motion::kFileNotFound);
  EXPECT_FALSE(files.IsDatabaseOpen());
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"a", "b"}));
}

}  // namespace

namespace {

TEST(Opening, WithoutANameSinkFindsTheSameFrontPart) {
  TempDir dir;
  DatabaseBuilder builder = DatabaseBuilder().IndexEntries(3).Name("A").ShortRecord().Name("B").ShortRecord();
  WriteFile(dir.File("db"), builder.Build());
  motion::FileSet files(motion::SystemFileSystem());
  // A null sink is allowed and skips only the reporting: the names still have to be passed over to
  // find the index count and the motion section behind them.
  motion::OpenDatabase(files, dir.File("db"), nullptr);
  ASSERT_TRUE(files.IsDatabaseOpen());
  EXPECT_EQ(files.front().nameCount, 2u);
  EXPECT_EQ(files.front().indexCount, 3u);
  EXPECT_EQ(files.front().motionSection, builder.MotionSectionOffset());
}

// The limit is 259 characters, not bytes. A byte that belongs to no complete UTF-8 sequence counts
// as one, so malformed text cannot slip under the limit.
TEST(Opening, PathLengthCountsCharactersAndEveryByteOfMalformedUtf8) {
  auto codeOf = [](const std::string& path) { return ErrorCodeOf([&] { motion::CheckPathLength(path); }); };
  std::string e259;
  for (int i = 0; i < 259; ++i) e259 += "\xC3\xA9";  // 259 characters in 518 bytes
  struct Case {
    const char* what;
    std::string path;
    int code;
  };
  const Case cases[] = {
      {"259 ASCII", std::string(259, 'a'), 0},
      {"260 ASCII", std::string(260, 'a'), motion::kInvalidFilename},
      {"259 two-byte characters", e259, 0},
      {"260 two-byte characters", e259 + "\xC3\xA9", motion::kInvalidFilename},
      {"260 stray continuation bytes", std::string(260, '\x80'), motion::kInvalidFilename},
      {"260 bytes that lead nothing", std::string(260, '\xFF'), motion::kInvalidFilename},
      {"260 cut sequences", std::string(260, '\xC3'), motion::kInvalidFilename},
      {"259 stray bytes", std::string(259, '\x80'), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(codeOf(c.path), c.code) << c.what;
}

}  // namespace

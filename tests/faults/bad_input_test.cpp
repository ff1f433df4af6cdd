// What each kind of bad input gets: a clear error, the database unchanged, an
// earlier output intact and nothing left behind; or, where the input is odd
// but valid, the right output.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "motion/error.h"
#include "motion/format/layout.h"
#include "motion/engine/opening.h"
#include "motion/engine/splice.h"
#include "tests/faults/bad_input.h"
#include "tests/faults/fault_injecting_file_system.h"
#include "tests/support/database_builder.h"
#include "tests/support/open_output.h"
#include "tests/support/splice_rule.h"
#include "tests/support/temp_dir.h"

namespace {

using faults::FaultInjectingFileSystem;
using faults::kEarlierOutput;
using faults::OpenAndSplice;
using faults::Outcome;
using faults::SmallDatabase;
using testing_support::DatabaseBuilder;
using testing_support::EntriesBesideOpenOutput;
using testing_support::ExpectedSplice;
using testing_support::FileExists;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

void SetLength(const std::string& path, int64_t length) {
  std::filesystem::resize_file(testing_support::PathOf(path), static_cast<uintmax_t>(length));
}

void WriteAt(const std::string& path, const std::string& bytes, int64_t offset) {
  std::fstream file(testing_support::PathOf(path), std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(offset);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(file.flush()) << path;
}

std::string Word(uint32_t value) {
  std::string word;
  testing_support::AppendWord(word, value);
  return word;
}


TEST(BadInput, ADatabaseCutAnywhere) {
  struct Case {
    const char* what;
    DatabaseBuilder database;
    int64_t position;
  };
  const Case cases[] = {
      {"names, index entries, the last record chosen",
       DatabaseBuilder().Name("One").Name("Two").IndexEntries(2).ShortRecord().ShortRecord(), 1},
      {"a long record chosen between short ones", SmallDatabase(), 1},
      {"a long record chosen before a tail",
       DatabaseBuilder().Name("A").ShortRecord().Name("B").LongRecord(3, 2).Tail("tail"), 1},
  };
  TempDir dir;
  const std::string database = dir.File("db"), replacement = dir.File("motion");
  WriteFile(replacement, "replacement bytes");
  for (const Case& c : cases) {
    const std::string full = c.database.Build();
    const auto record = c.database.Records()[static_cast<size_t>(c.position)];
    WriteFile(database, full);
    const std::vector<std::string> names = OpenAndSplice(database, c.position, replacement).names;
    ASSERT_FALSE(names.empty()) << c.what;
    for (size_t cut = 0; cut < full.size(); ++cut) {
      SCOPED_TRACE(std::string(c.what) + ", cut at " + std::to_string(cut));
      const std::string bytes = full.substr(0, cut);
      WriteFile(database, bytes);
      WriteFile(database + "_new", kEarlierOutput);
      Outcome outcome = OpenAndSplice(database, c.position, replacement);
      EXPECT_EQ(ReadFile(database), bytes);
      EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"db", "db_new", "motion"}));
      const auto length = static_cast<int64_t>(cut);
      if (length < record.offset + record.length) {
        // The opening, or the walk to the end of the chosen record, runs out
        // of bytes; the whole front part is checked before a name goes out.
        EXPECT_EQ(outcome.error, "Read beyond end of file.");
        EXPECT_EQ(outcome.names, length < c.database.MotionSectionOffset() ? std::vector<std::string>() : names);
        EXPECT_EQ(outcome.writes, 0);
        EXPECT_EQ(ReadFile(database + "_new"), kEarlierOutput);
      } else {
        // Only bytes after the chosen record are missing: a valid, shorter database.
        EXPECT_EQ(outcome.error, std::nullopt);
        EXPECT_EQ(ReadFile(database + "_new"),
                  ExpectedSplice(bytes, record.offset, record.length, "replacement bytes"));
      }
      if (HasFailure()) return;
    }
  }
}

TEST(BadInput, CountsLargerThanALargeFileFailAtOnce) {
  // 64 MB of zeros after the front part: read field by field they would make
  // millions of empty names or index entries.
  TempDir dir;
  const std::string database = dir.File("db");
  WriteFile(dir.File("motion"), "r");
  for (bool names : {true, false}) {
    SCOPED_TRACE(names ? "N = 0xFFFFFFFF" : "M = 0xFFFFFFFF");
    const DatabaseBuilder builder = DatabaseBuilder().Name("A").ShortRecord();
    std::string bytes = builder.Build();
    bytes.replace(names ? 304 : motion::IndexCountOffset(1), 4, Word(0xFFFFFFFF));
    WriteFile(database, bytes);
    SetLength(database, 64 << 20);
    Outcome outcome = OpenAndSplice(database, 0, dir.File("motion"));
    EXPECT_EQ(outcome.error, "Read beyond end of file.");
    // Not even the one real name before M goes out.
    EXPECT_TRUE(outcome.names.empty());
    EXPECT_LE(outcome.operations, 10);  // a handful of reads of at most a megabyte each
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"db", "motion"}));
  }
}

TEST(BadInput, ARecordLongerThanTheRestOfALargeFileFailsFast) {
  struct Case {
    const char* what;
    uint32_t keyCount;
    uint32_t pairCount;
  };
  const Case cases[] = {{"K = 0", 0, 0}, {"K = 1, J = 0xFFFFFFFF", 1, 0xFFFFFFFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Record 0 is a long record made 100 MB long by its J; the bad record is
    // the last thing in the file.
    const DatabaseBuilder builder = DatabaseBuilder().Name("big").LongRecord(1, 0).Name("bad").LongRecord(1, 0);
    std::string front = builder.Build();
    const auto records = builder.Records();
    constexpr uint32_t kBigPairs = 100 << 17;  // 8-byte entries: 100 MB
    front.replace(static_cast<size_t>(records[0].offset + 104), 4, Word(kBigPairs));
    std::string bad = front.substr(static_cast<size_t>(records[1].offset));
    bad.replace(96, 4, Word(c.keyCount));
    bad.replace(104, 4, Word(c.pairCount));
    TempDir dir;
    const std::string database = dir.File("db");
    WriteFile(database, front.substr(0, static_cast<size_t>(records[1].offset)));
    const int64_t badOffset = records[0].offset + records[0].length + int64_t{8} * kBigPairs;
    WriteAt(database, bad, badOffset);
    WriteFile(dir.File("motion"), "r");

    Outcome outcome = OpenAndSplice(database, 1, dir.File("motion"));
    EXPECT_EQ(outcome.error, "Read beyond end of file.");
    EXPECT_LE(outcome.operations, 20);  // the 100 MB are skipped, not read
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"db", "motion"}));
    // The same file is fine up to the bad record.
    outcome = OpenAndSplice(database, 0, dir.File("motion"));
    EXPECT_EQ(outcome.error, std::nullopt);
    EXPECT_EQ(std::filesystem::file_size(database + "_new"),
              std::filesystem::file_size(database) - static_cast<uintmax_t>(records[0].length) - 8u * kBigPairs + 1);
  }
}

TEST(BadInput, FilesOfTwoGibibytesOrMoreAreRefused) {
  constexpr int64_t k2GiB = int64_t{1} << 31;
  const std::string small = SmallDatabase().Build();
  TempDir dir;
  const std::string database = dir.File("db"), replacement = dir.File("motion");
  WriteFile(database + "_new", kEarlierOutput);

  // Sparse files: no disk space, only a length.
  WriteFile(database, small);
  SetLength(database, k2GiB);
  WriteFile(replacement, "r");
  EXPECT_EQ(OpenAndSplice(database, 0, replacement).error, "File too large: motion databases stop short of 2 GiB.");
  SetLength(database, k2GiB - 1);
  {
    motion::FileSet files(motion::SystemFileSystem());
    EXPECT_NO_THROW(motion::OpenDatabase(files, database, [](const std::string&) {}));
  }

  // A replacement that large is refused as it is opened; the file set stays
  // ready for another replacement.
  WriteFile(database, small);
  SetLength(replacement, k2GiB);
  motion::FileSet files(motion::SystemFileSystem());
  motion::OpenDatabase(files, database, [](const std::string&) {});
  try {
    motion::Splice(files, 0, replacement);
    ADD_FAILURE() << "a 2 GiB replacement was accepted";
  } catch (const motion::IoError& e) {
    EXPECT_EQ(e.code(), motion::kFileTooLarge);
  }
  EXPECT_TRUE(files.IsDatabaseOpen());
  // Closed before the database is rewritten, which Windows refuses while it is open.
  files.Close();

  // Each below 2 GiB, together above: refused before the output is written.
  SetLength(replacement, k2GiB - 1000);
  WriteFile(database, small);
  SetLength(database, 1 << 20);
  Outcome outcome = OpenAndSplice(database, 0, replacement);
  EXPECT_EQ(outcome.error, "File too large: motion databases stop short of 2 GiB.");
  EXPECT_EQ(outcome.writes, 0);
  EXPECT_EQ(ReadFile(database + "_new"), kEarlierOutput);
  EXPECT_EQ(EntriesBesideOpenOutput(dir), (std::vector<std::string>{"db", "db_new", "motion"}));
}

TEST(BadInput, TheDatabaseItselfAsReplacementFillsTheRecordsPlace) {
  const DatabaseBuilder builder = SmallDatabase();
  const std::string bytes = builder.Build();
  TempDir dir;
  const std::string database = dir.File("db");
  WriteFile(database, bytes);
  for (int64_t position : {0, 2}) {
    const auto record = builder.Records()[static_cast<size_t>(position)];
    EXPECT_EQ(OpenAndSplice(database, position, database).error, std::nullopt);
    EXPECT_EQ(ReadFile(database + "_new"), ExpectedSplice(bytes, record.offset, record.length, bytes));
    EXPECT_EQ(ReadFile(database), bytes);
  }
}

}  // namespace

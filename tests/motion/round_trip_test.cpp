// Taking motions out, putting several back in one pass, and choosing where
// the output goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "motion/error.h"
#include "motion/engine/extract.h"
#include "motion/file/file_system_wrapper.h"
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
using testing_support::ExpectedSplices;
using testing_support::FileExists;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Short and long records alternate at positions 0 to 4, with index entries before them and tail
// bytes after, so a splice has other bytes to carry over on both sides. The tests name records by
// position and some rely on there being exactly five, so adding or removing a motion here means
// changing their choices as well.
DatabaseBuilder FiveMotions() {
  return DatabaseBuilder()
      .LeadingSizeWord(5000)
      .IndexEntries(2)
      .Name("A")
      .ShortRecord()
      .Name("B")
      .LongRecord(3, 2)
      .Name("C")
      .ShortRecord(9)
      .Name("D")
      .LongRecord(1, 0)
      .Name("E")
      .ShortRecord(14)
      .Tail("tail bytes");
}

// Choices of records to replace: position and replacement, as given.
using Choices = std::vector<std::pair<int64_t, std::string>>;

// Writes each choice's replacement into `dir` and gives what to splice, with
// the swaps the rule expects of it in file order.
struct ChosenSplice {
  // In the order the choices were given, which need not be file order.
  std::vector<motion::MotionReplacement> replacements;
  std::vector<testing_support::Swap> swaps;
};
// Positions index `records` unchecked, so each must be below its size, and `records` must describe
// the same database the splice will run on. The expected offsets and lengths come from the
// builder, not from the engine's own walk.
ChosenSplice WriteChoices(const TempDir& dir, const Choices& choices,
                          const std::vector<DatabaseBuilder::Record>& records) {
  ChosenSplice splice;
  for (size_t i = 0; i < choices.size(); ++i) {
    const auto& [position, bytes] = choices[i];
    // Files are numbered by place in the list, not by record: with {3, "d"} given first, "d" goes
    // into r0. An empty replacement still gets its file, of zero length.
    const std::string path = dir.File("r" + std::to_string(i));
    WriteFile(path, bytes);
    splice.replacements.push_back({position, path});
    const auto& record = records[static_cast<size_t>(position)];
    splice.swaps.push_back({record.offset, record.length, bytes});
  }
  // Only the swaps are sorted. For choices at 3, 0, 1 the swaps become 0, 1, 3 while the
  // replacements stay 3, 0, 1, so Splice has to cope with the order by itself.
  std::sort(splice.swaps.begin(), splice.swaps.end(),
            [](const auto& a, const auto& b) { return a.recordOffset < b.recordOffset; });
  return splice;
}

TEST(SeveralReplacements, FollowTheRuleInOnePass) {
  struct Case {
    const char* what;
    Choices choices;
  };
  // An empty string stands for removal: the record's bytes go and nothing takes their place.
  const std::vector<Case> cases = {
      {"two records in file order", {{1, std::string(300, 'b')}, {3, "d"}}},
      {"given out of file order", {{3, "d"}, {0, std::string(112, 'a')}, {1, ""}}},
      {"neighbours", {{1, "bb"}, {2, std::string(500, 'c')}}},
      {"the first and the last", {{4, "e"}, {0, "a"}}},
      {"every record removed", {{0, ""}, {1, ""}, {2, ""}, {3, ""}, {4, ""}}},
  };
  const DatabaseBuilder builder = FiveMotions();
  const std::string database = builder.Build();
  const auto records = builder.Records();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new directory for each case, so that a db_new left by the case before cannot pass for this
    // one's output.
    TempDir dir;
    WriteFile(dir.File("db"), database);
    const ChosenSplice splice = WriteChoices(dir, c.choices, records);
    motion::FileSet files(motion::SystemFileSystem());
    motion::OpenDatabase(files, dir.File("db"), nullptr);
    motion::Splice(files, splice.replacements);
    EXPECT_EQ(ReadFile(dir.File("db_new")), ExpectedSplices(database, splice.swaps));
    // The splice writes a separate file: the source must keep its bytes, and a finished splice
    // must leave the database closed.
    EXPECT_EQ(ReadFile(dir.File("db")), database);
    EXPECT_FALSE(files.IsDatabaseOpen());
  }
}

// A refused splice must leave the file set as it was: database open, no replacement kept, the
// earlier output untouched. The last part proves it by splicing again through the same set.
TEST(SeveralReplacements, ARecordChosenTwiceOrAMissingFileChangesNothing) {
  TempDir dir;
  const DatabaseBuilder builder = FiveMotions();
  WriteFile(dir.File("db"), builder.Build());
  WriteFile(dir.File("db_new"), "earlier result");
  WriteFile(dir.File("r"), "replacement");
  motion::FileSet files(motion::SystemFileSystem());
  motion::OpenDatabase(files, dir.File("db"), nullptr);
  EXPECT_EQ(ErrorCodeOf([&] {
              motion::Splice(files, {{2, dir.File("r")}, {2, dir.File("r")}});
            }),
            motion::kMotionChosenTwice);
  // The first file exists and only the second is missing, so this fails with a good replacement
  // already in the list. The empty `replacements()` below shows that it was not kept either.
  EXPECT_EQ(ErrorCodeOf([&] {
              motion::Splice(files, {{1, dir.File("r")}, {2, dir.File("missing")}});
            }),
            motion::kFileNotFound);
  EXPECT_TRUE(files.IsDatabaseOpen());
  EXPECT_TRUE(files.replacements().empty());
  EXPECT_EQ(ReadFile(dir.File("db_new")), "earlier result");
  EXPECT_EQ(EntriesBesideOpenOutput(dir), (std::vector<std::string>{"db", "db_new", "r"}));
  // One file may serve several records; only a repeated position is refused. The choices are given
  // as 2, 0, but the expected swaps are listed in file order, and the result now takes the place
  // of the earlier db_new.
  motion::Splice(files, {{2, dir.File("r")}, {0, dir.File("r")}});
  const auto records = builder.Records();
  EXPECT_EQ(ReadFile(dir.File("db_new")),
            ExpectedSplices(builder.Build(), {{records[0].offset, records[0].length, "replacement"},
                                              {records[2].offset, records[2].length, "replacement"}}));
}

TEST(Extract, WritesExactlyTheRecordsBytes) {
  const DatabaseBuilder builder = FiveMotions();
  const std::string database = builder.Build();
  TempDir dir;
  WriteFile(dir.File("db"), database);
  WriteFile(dir.File("out"), "an earlier file");
  const auto records = builder.Records();
  for (int64_t position = 0; position < 5; ++position) {
    SCOPED_TRACE(position);
    // Extraction closes the database, so each position needs it opened again. With
    // OutputMode::kNone no spliced output is prepared, and only "db" and "out" remain at the end.
    motion::FileSet files(motion::SystemFileSystem());
    motion::OpenDatabase(files, dir.File("db"), nullptr, motion::OutputMode::kNone);
    motion::ExtractMotion(files, position, dir.File("out"));
    const auto record = records[static_cast<size_t>(position)];
    EXPECT_EQ(ReadFile(dir.File("out")), database.substr(static_cast<size_t>(record.offset), record.length));
    EXPECT_FALSE(files.IsDatabaseOpen());
  }
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"db", "out"}));
}

TEST(Extract, ARecordThatCannotBeWalkedWritesNothing) {
  TempDir dir;
  std::string database = FiveMotions().Build();
  // The tail is 10 bytes long, so cutting 20 removes all of it and the last 10 bytes of the record
  // at position 4.
  database.resize(database.size() - 20);  // into the last record
  WriteFile(dir.File("db"), database);
  motion::FileSet files(motion::SystemFileSystem());
  motion::OpenDatabase(files, dir.File("db"), nullptr, motion::OutputMode::kNone);
  EXPECT_EQ(ErrorCodeOf([&] { motion::ExtractMotion(files, 4, dir.File("out")); }), motion::kReadBeyondEnd);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"db"});
  // A failed extraction closes the database too, unlike a refused splice, which leaves it open for
  // another try.
  EXPECT_FALSE(files.IsDatabaseOpen());
}

// Renaming the output over the database would replace it: refused, by any
// name that leads to it, before anything is written.
TEST(OutputPath, TheDatabaseItselfIsRefusedByAnyName) {
  TempDir dir;
  const std::string database = FiveMotions().Build();
  WriteFile(dir.File("db"), database);
  WriteFile(dir.File("r"), "replacement");
  // A hard link is the same file under an unrelated path, so comparing path text would not catch
  // it. The directory "sub" is there so that "sub/../db" resolves.
  std::filesystem::create_hard_link(dir.File("db"), dir.File("hard"));
  std::filesystem::create_directory(dir.File("sub"));
  std::vector<std::string> outputs = {dir.File("db"), dir.File("hard"), dir.File("sub/../db")};
  std::vector<std::string> entries = {"db", "hard", "r", "sub"};
  std::error_code noLink;
  // The target is relative to the link's own directory. Some systems do not allow symbolic links,
  // so the error is taken as a code instead of an exception and the test goes on with the other
  // names.
  std::filesystem::create_symlink("db", dir.File("link"), noLink);
  if (noLink) {
    std::cout << "No symbolic links here (" << noLink.message() << "): that name is left out\n";
  } else {
    outputs.push_back(dir.File("link"));
    // Listed in sorted order, as the comparison with `dir.Entries()` at the end expects.
    entries = {"db", "hard", "link", "r", "sub"};
  }
  for (const std::string& output : outputs) {
    SCOPED_TRACE(output);
    motion::FileSet files(motion::SystemFileSystem());
    // Both ways of naming an output are tried: here the splice's, given on opening, and below the
    // extraction's. The refused opening must leave nothing open, since the same set is opened
    // again right after.
    EXPECT_EQ(ErrorCodeOf([&] {
                motion::OpenDatabase(files, dir.File("db"), nullptr, motion::OutputMode::kCreate, output);
              }),
              motion::kOutputIsDatabase);
    EXPECT_FALSE(files.IsDatabaseOpen());
    motion::OpenDatabase(files, dir.File("db"), nullptr, motion::OutputMode::kNone);
    EXPECT_EQ(ErrorCodeOf([&] { motion::ExtractMotion(files, 0, output); }), motion::kOutputIsDatabase);
    EXPECT_EQ(ReadFile(dir.File("db")), database);
  }
  EXPECT_EQ(motion::ErrorMessage(motion::kOutputIsDatabase), "The output would replace the database itself.");
  EXPECT_EQ(dir.Entries(), entries);
}

TEST(OutputPath, TheOutputGoesWhereItIsToldAndNowhereElse) {
  TempDir dir;
  const DatabaseBuilder builder = FiveMotions();
  const std::string database = builder.Build();
  WriteFile(dir.File("db"), database);
  WriteFile(dir.File("r"), "replacement");
  std::filesystem::create_directory(dir.File("elsewhere"));
  motion::FileSet files(motion::SystemFileSystem());
  motion::OpenDatabase(files, dir.File("db"), nullptr, motion::OutputMode::kCreate, dir.File("elsewhere/edited"));
  motion::Splice(files, 3, dir.File("r"));
  const auto record = builder.Records()[3];
  EXPECT_EQ(ReadFile(dir.File("elsewhere/edited")),
            ExpectedSplices(database, {{record.offset, record.length, "replacement"}}));
  // A given path replaces the default name beside the database and does not add to it. The listing
  // below covers only the top directory, so "edited" does not appear in it.
  EXPECT_FALSE(FileExists(dir.File("db_new")));
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"db", "elsewhere", "r"}));
}

}  // namespace

namespace {

// Reads past 32 MiB that take a while, so that a helper copying beside the
// walk keeps up with it.
class SlowReads final : public motion::FileSystemWrapper {
 public:
  SlowReads() : FileSystemWrapper(motion::SystemFileSystem()) {}
  std::error_code OpenForReading(const std::string& path, std::unique_ptr<motion::ReadableFile>* file) override {
    std::error_code e = FileSystemWrapper::OpenForReading(path, file);
    // Wrapped only when the opening succeeded; on an error there is no file to wrap and the code
    // is passed on.
    if (!e) *file = std::make_unique<Slow>(std::move(*file));
    return e;
  }

 private:
  struct Slow final : motion::ReadableFileWrapper {
    using ReadableFileWrapper::ReadableFileWrapper;
    std::error_code ReadAt(void* buffer, size_t count, int64_t offset, size_t* done) override {
      // The delay depends on where a read starts, so the first 32 MiB are read at full speed and
      // each read from there on costs 50 ms. Reading in much smaller pieces would slow the test
      // accordingly.
      if (offset >= int64_t{32} << 20) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      return ReadableFileWrapper::ReadAt(buffer, count, offset, done);
    }
  };
};

// Bytes that differ from place to place, so that a piece written at the
// wrong offset shows.
std::string Pattern(size_t length, unsigned seed) {
  std::string bytes(length, '\0');
  // The bytes repeat every 251 places, and neither 4096 nor 8192 is a multiple of 251, so a piece
  // misplaced by one such block does not match. With seed 1 they begin 1, 132, 12; another seed
  // starts elsewhere in the cycle.
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((i * 131 + seed) % 251);
  return bytes;
}

// Past 32 MiB the output is written while the walk goes on; what is written
// beside the walk must follow the records it has found, and only those,
// whether the bytes after them move back, forward, by whole blocks or not
// at all.
TEST(SeveralReplacements, ALongWalkWritesOnlyWhatItHasPassed) {
  // The 1,198 records of about 32 KB and the large one come to over 41 MB, well past 32 MiB (about
  // 33.6 MB). Fewer or smaller records could end before that point and leave the writing beside
  // the walk untested.
  DatabaseBuilder builder;
  builder.Name("first").ShortRecord().Name("large").LongRecord(2, 400000);                   // 3.2 MB
  for (int i = 2; i < 1200; ++i) builder.Name("m" + std::to_string(i)).LongRecord(2, 4000);  // 32 KB each
  const std::string database = builder.Build();
  const auto records = builder.Records();
  const auto length = [&](size_t k) { return static_cast<size_t>(records[k].length); };
  struct Case {
    const char* what;
    Choices choices;
  };
  // Each case changes a record beyond 32 MiB: position 1100 already starts after more than 38 MB
  // of records. So the walk still has a change to find once writing has begun.
  const Case cases[] = {
      // The output ends megabytes before where the walk's last record began,
      // so bytes written past the first would outlast it.
      {"two removed", {{1199, ""}, {1, ""}}},
      {"grown, shrunk, the same length, then removed",
       {{1, Pattern(5000, 1)}, {600, Pattern(3, 2)}, {900, Pattern(length(900), 3)}, {1199, ""}}},
      {"grown by whole blocks, and one within the first 32 MiB",
       {{1100, Pattern(length(1100) + 8192, 4)}, {700, Pattern(length(700) + 4096, 5)}, {5, Pattern(77, 6)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir.File("db"), database);
    const ChosenSplice splice = WriteChoices(dir, c.choices, records);
    // Declared before the file set that uses it, so that it is destroyed after it.
    SlowReads system;
    motion::FileSet files(system);
    motion::OpenDatabase(files, dir.File("db"), nullptr);
    motion::Splice(files, splice.replacements);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings on a failure, tens of
    // megabytes each.
    EXPECT_TRUE(ReadFile(dir.File("db_new")) == ExpectedSplices(database, splice.swaps));
  }
}

}  // namespace

// Bad input that only POSIX systems have: FIFOs and devices, symbolic links
// as the output's name, and newlines in paths.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "tests/faults/bad_input.h"
#include "tests/support/database_builder.h"
#include "tests/support/splice_rule.h"
#include "tests/support/temp_dir.h"

namespace {

using faults::kEarlierOutput;
using faults::OpenAndSplice;
using faults::SmallDatabase;
using testing_support::DatabaseBuilder;
using testing_support::ExpectedSplice;
using testing_support::FileExists;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Each refused path has its own way to trap a careless reader, and the database's bytes are
// compared once at the end, so one check covers all three refusals.
TEST(BadInput, WhatIsNotARegularFileIsRefusedWithoutWaiting) {
  TempDir dir;
  const std::string bytes = SmallDatabase().Build();
  const std::string database = dir.File("db");
  WriteFile(database, bytes);
  WriteFile(dir.File("good"), "good replacement");
  std::filesystem::create_directory(dir.File("folder"));
  // A plain blocking open of a FIFO for reading waits until some writer opens it, so code that
  // opened this one that way would hang the test rather than fail it.
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);  // nobody ever writes to it
  faults::ExpectRefusedEitherWay(dir.File("folder"), "File access denied.", database, dir.File("good"));
  faults::ExpectRefusedEitherWay(dir.File("fifo"), "Not a regular file.", database, dir.File("good"));
  // Reading /dev/zero never reaches an end of file, so code that tried to read it whole would not
  // finish.
  faults::ExpectRefusedEitherWay("/dev/zero", "Not a regular file.", database, dir.File("good"));
  EXPECT_EQ(ReadFile(database), bytes);
}

TEST(BadInput, AnOutputNameThatIsASymlinkIsReplacedNotFollowed) {
  TempDir dir;
  const DatabaseBuilder builder = SmallDatabase();
  const std::string bytes = builder.Build();
  const std::string database = dir.File("db");
  WriteFile(database, bytes);
  WriteFile(dir.File("motion"), "r");
  WriteFile(dir.File("target"), "the link's target");
  const auto record = builder.Records()[0];
  // Link text is resolved from the link's own folder, so "target" means the file written above,
  // while "dangling" names nothing.
  for (const char* target : {"target", "dangling"}) {
    SCOPED_TRACE(target);
    // Removes the name itself, not what a link points to. The first round finds nothing, which is
    // no error; the second clears the first round's output, since create_symlink throws when the
    // name is taken.
    std::filesystem::remove(database + "_new");
    std::filesystem::create_symlink(target, database + "_new");
    EXPECT_EQ(OpenAndSplice(database, 0, dir.File("motion")).error, std::nullopt);
    // is_symlink looks at the name without following it, which ReadFile below could not tell
    // apart.
    EXPECT_FALSE(std::filesystem::is_symlink(database + "_new"));
    EXPECT_EQ(ReadFile(database + "_new"), ExpectedSplice(bytes, record.offset, record.length, "r"));
    EXPECT_EQ(ReadFile(dir.File("target")), "the link's target");
    // Writing through the second link would have created this file, just as writing through the
    // first would have changed the target's text.
    EXPECT_FALSE(FileExists(dir.File("dangling")));
  }
}

TEST(BadInput, PathsWithSpacesNonAsciiAndNewlinesWork) {
  TempDir dir;
  const DatabaseBuilder builder = SmallDatabase();
  const std::string bytes = builder.Build();
  const auto record = builder.Records()[2];
  // Walk's record, in Jump's place: a replacement that reads as one whole record.
  const std::string motion =
      bytes.substr(static_cast<size_t>(builder.Records()[0].offset), static_cast<size_t>(builder.Records()[0].length));
  const std::string folder = dir.File("a folder with spaces/ünïcødé ✓");
  // The name holds a slash, so two nested folders are made; create_directory would fail for want
  // of the parent.
  std::filesystem::create_directories(folder);
  const std::string database = folder + "/line one\nline two.dat";
  const std::string replacement = folder + "/re\nplace ment";
  WriteFile(database, bytes);
  WriteFile(replacement, motion);

  std::ostringstream out, err;
  motion::FileSystem& system = motion::SystemFileSystem();
  EXPECT_EQ(cli::ListCommand(database, out, err, cli::OutputFormat::kText, system), cli::kExitOk) << err.str();
  EXPECT_EQ(out.str(), "0\tWalk\n1\tRun\n2\tJump\n");
  EXPECT_EQ(cli::ReplaceCommand(database, {{{.position = 2, .name = {}}, replacement}}, std::nullopt, err, system),
            cli::kExitOk)
      << err.str();
  EXPECT_EQ(ReadFile(database + "_new"), ExpectedSplice(bytes, record.offset, record.length, motion));
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) entries.push_back(entry.path().filename());
  // A directory iterator gives entries in no set order, so they are sorted before the comparison.
  std::sort(entries.begin(), entries.end());
  // Exactly the database, its output and the replacement: a temporary left behind would make a
  // fourth entry.
  EXPECT_EQ(entries,
            (std::vector<std::string>{"line one\nline two.dat", "line one\nline two.dat_new", "re\nplace ment"}));
}

}  // namespace

// varkinet-cli.exe as Windows runs it: arguments in UTF-16, whatever the code
// page, and output in UTF-8 bytes with lines ending in \n, as on Linux.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/cli_fixture.h"
#include "tests/support/splice_rule.h"

const char* const cli_tests::kNoFolderMessage = "Invalid filename.";

namespace {

using cli_tests::Fixture;
using cli_tests::Result;
using cli_tests::RunCli;
using testing_support::DatabaseBuilder;
using testing_support::ExpectedSplice;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

TEST(Win32Cli, NonAsciiArgumentsArriveWholeAndOutputIsUtf8) {
  TempDir dir;
  const std::string folder = dir.File("Ordner é € 😀");
  std::filesystem::create_directory(testing_support::PathOf(folder));
  const DatabaseBuilder builder = Fixture();
  const std::string database = builder.Build();
  const std::string motion = cli_tests::ShortRecordBytes();
  WriteFile(folder + "\\bewegungen ü.dat", database);
  WriteFile(folder + "\\ersatz ✓", motion);

  Result list = RunCli(dir, {"list", folder + "\\bewegungen ü.dat"});
  EXPECT_EQ(list.status, 0) << list.err;
  // Byte for byte what the Linux program prints: UTF-8, no \r.
  EXPECT_EQ(list.out, "0\tWalk\n1\tRun\n2\t\n3\ta\\\\b\\x0A\xC3\xA9\n");

  // The name as list prints it, with its é, chooses the motion.
  Result replace = RunCli(dir, {"replace", folder + "\\bewegungen ü.dat", "--name", "a\\\\b\\x0Aé",
                                folder + "\\ersatz ✓", "--output", folder + "\\neu ü.dat"});
  EXPECT_EQ(replace.status, 0) << replace.err;
  const auto record = builder.Records()[3];
  EXPECT_EQ(ReadFile(folder + "\\neu ü.dat"), ExpectedSplice(database, record.offset, record.length, motion));

  Result missing = RunCli(dir, {"list", folder + "\\fehlt ü"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "varkinet-cli: " + folder + "\\fehlt ü: File not found.\n");
}

// A device name is written into wherever it stands, and standard output is
// written in order: nothing is created or renamed in the folder.
TEST(Win32Cli, DeviceNamesAndStandardOutputAreWrittenThrough) {
  DatabaseBuilder builder = Fixture();
  const std::string database = builder.Build();
  const auto record = builder.Records()[1];
  const std::string motion = cli_tests::LongRecordBytes(2, 2);
  TempDir dir;
  WriteFile(dir.File("db"), database);
  WriteFile(dir.File("motion"), motion);
  std::filesystem::create_directory(testing_support::PathOf(dir.File("sub")));
  const std::vector<std::string> before = dir.Entries();
  for (const std::string& device : {std::string("NUL"), std::string("nul.txt"), dir.File("sub\\NUL")}) {
    Result r = RunCli(dir, {"replace", dir.File("db"), "--index", "1", dir.File("motion"), "--output", device});
    EXPECT_EQ(r.status, 0) << device << ": " << r.err;
    r = RunCli(dir, {"extract", dir.File("db"), "--index", "1", device});
    EXPECT_EQ(r.status, 0) << device << ": " << r.err;
    EXPECT_EQ(dir.Entries(), before) << device;
    EXPECT_TRUE(std::filesystem::is_empty(testing_support::PathOf(dir.File("sub")))) << device;
  }
  Result r = RunCli(dir, {"extract", dir.File("db"), "--index", "1", "-"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, database.substr(static_cast<size_t>(record.offset), static_cast<size_t>(record.length)));
  r = RunCli(dir, {"replace", dir.File("db"), "--index", "1", "-", "--output", "-"}, "", dir.File("motion"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, ExpectedSplice(database, record.offset, record.length, motion));
  EXPECT_EQ(dir.Entries(), before);
}

// The output may take the name of one of its own replacements: they are all
// read, and closed, before the output is given its name.
TEST(Win32Cli, AnOutputNamingAReplacementReplacesIt) {
  DatabaseBuilder builder = Fixture();
  const std::string database = builder.Build();
  const auto record = builder.Records()[1];
  const std::string motion = cli_tests::LongRecordBytes(2, 2);
  TempDir dir;
  WriteFile(dir.File("db"), database);
  WriteFile(dir.File("motion"), motion);
  Result r =
      RunCli(dir, {"replace", dir.File("db"), "--index", "1", dir.File("motion"), "--output", dir.File("motion")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir.File("motion")), ExpectedSplice(database, record.offset, record.length, motion));
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"db", "motion"}));
}

// A hard link to the database is the database under another name: its
// volume and file ID tell, and an output there is refused, by replace and
// extract alike, with both names left as they were.
TEST(Win32Cli, AnOutputThatIsTheDatabaseByFileIdIsRefused) {
  const std::string database = Fixture().Build();
  TempDir dir;
  WriteFile(dir.File("db"), database);
  WriteFile(dir.File("motion"), cli_tests::LongRecordBytes(2, 2));
  std::filesystem::create_hard_link(testing_support::PathOf(dir.File("db")), testing_support::PathOf(dir.File("link")));
  const std::vector<std::vector<std::string>> commands = {
      {"replace", dir.File("db"), "--index", "1", dir.File("motion"), "--output", dir.File("link")},
      {"extract", dir.File("db"), "--index", "1", dir.File("link")},
  };
  for (const std::vector<std::string>& command : commands) {
    Result r = RunCli(dir, command);
    EXPECT_EQ(r.status, 1) << command[0];
    EXPECT_EQ(r.err, "varkinet-cli: " + dir.File("link") + ": The output would replace the database itself.\n")
        << command[0];
    EXPECT_EQ(ReadFile(dir.File("db")), database);
    EXPECT_EQ(ReadFile(dir.File("link")), database);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"db", "link", "motion"}));
  }
}

}  // namespace

// varkinet-cli.exe as Windows runs it: arguments in UTF-16, whatever the code
// page, and output in UTF-8 bytes with lines ending in \n, as on Linux.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/cli_fixture.h"
#include "tests/support/splice_rule.h"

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
  WriteFile(folder + "\\bewegungen ü.dat", database);
  WriteFile(folder + "\\ersatz ✓", "new motion bytes");

  Result list = RunCli(dir, {"list", folder + "\\bewegungen ü.dat"});
  EXPECT_EQ(list.status, 0) << list.err;
  // Byte for byte what the Linux program prints: UTF-8, no \r.
  EXPECT_EQ(list.out, "0\tWalk\n1\tRun\n2\t\n3\ta\\\\b\\x0A\xC3\xA9\n");

  // The name as list prints it, with its é, chooses the motion.
  Result replace = RunCli(dir, {"replace", folder + "\\bewegungen ü.dat", "--name", "a\\\\b\\x0Aé",
                                folder + "\\ersatz ✓", "--output", folder + "\\neu ü.dat"});
  EXPECT_EQ(replace.status, 0) << replace.err;
  const auto record = builder.Records()[3];
  EXPECT_EQ(ReadFile(folder + "\\neu ü.dat"), ExpectedSplice(database, record.offset, record.length, "new motion bytes"));

  Result missing = RunCli(dir, {"list", folder + "\\fehlt ü"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "varkinet-cli: File not found.\n");
}

}  // namespace

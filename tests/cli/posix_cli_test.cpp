// The command line where only POSIX can show it: a full standard output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/cli_fixture.h"

namespace {

using cli_tests::Fixture;
using cli_tests::Result;
using cli_tests::RunCli;
using testing_support::DatabaseBuilder;
using testing_support::TempDir;
using testing_support::WriteFile;

TEST(Cli, UnwritableStandardOutputIsAFailure) {
  TempDir dir;
  WriteFile(dir.File("db"), Fixture().Build());
  const std::string noSpace = "varkinet-cli: cannot write standard output: No space left on device\n";
  for (const char* command : {"list", "inspect"}) {
    for (const std::vector<std::string>& flags : {std::vector<std::string>{}, {"--json"}}) {
      std::vector<std::string> args = {command};
      args.insert(args.end(), flags.begin(), flags.end());
      args.push_back(dir.File("db"));
      Result r = RunCli(dir, args, "/dev/full");
      EXPECT_EQ(r.status, 1) << command << ' ' << flags.size();
      EXPECT_EQ(r.err, noSpace) << command << ' ' << flags.size();
    }
  }

  // Enough lines to fail a write in the middle of the listing, before the
  // final flush; the reason may be gone by then, the one line is not.
  WriteFile(dir.File("long"), DatabaseBuilder().MixedRecords(1000, 5, 1, 1).Build());
  Result r = RunCli(dir, {"list", dir.File("long")}, "/dev/full");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("varkinet-cli: cannot write standard output", 0), 0u) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

}  // namespace

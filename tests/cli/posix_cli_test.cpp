// The command line where only POSIX can show it: a full standard output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "motion/temporary_name.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/splice_rule.h"

namespace {

using cli_tests::Fixture;
using cli_tests::Result;
using cli_tests::RunCli;
using testing_support::DatabaseBuilder;
using testing_support::ReadFile;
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

// Killed at the rename, a run leaves its whole output under a hidden name;
// the next run that writes into that folder removes it.
TEST(Cli, ARunKilledAtTheRenameLeavesACopyThatTheNextRunRemoves) {
  const std::string strace = "/usr/bin/strace";
  TempDir scratch;
  if (::access(strace.c_str(), X_OK) != 0) GTEST_SKIP() << "needs " << strace;
  if (testing_support::RunProgram({strace, "-o", "/dev/null", "/bin/true"}, scratch.path()).status != 0)
    GTEST_SKIP() << "strace cannot trace here (ptrace refused?)";
  TempDir dir;
  DatabaseBuilder builder = Fixture();
  const std::string database = builder.Build();
  const auto record = builder.Records()[1];
  const std::string expected = testing_support::ExpectedSplice(database, record.offset, record.length, "replacement");
  WriteFile(dir.File("db"), database);
  WriteFile(dir.File("motion"), "replacement");
  const std::vector<std::string> replace = {"replace", dir.File("db"), "--index", "1", dir.File("motion")};

  std::vector<std::string> killed = {strace, "-f", "-o", "/dev/null", "-e", "inject=/^rename:signal=SIGKILL",
                                     VARKINET_CLI};
  killed.insert(killed.end(), replace.begin(), replace.end());
  testing_support::RunProgram(killed, scratch.path());
  const std::vector<std::string> left = dir.Entries();
  ASSERT_EQ(left.size(), 3u);
  ASSERT_TRUE(motion::IsHiddenTemporaryName(left[0])) << left[0];
  EXPECT_EQ(ReadFile(dir.File(left[0])), expected);

  Result r = RunCli(dir, replace);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"db", "db_new", "motion"}));
  EXPECT_EQ(ReadFile(dir.File("db_new")), expected);
  EXPECT_EQ(ReadFile(dir.File("db")), database);
}

}  // namespace

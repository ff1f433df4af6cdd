// A mod folder on POSIX: a FIFO in it is refused at once, never waited on;
// --write-mod replacing a mod without the exchange, or killed at it.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "motion/file/temporary_name.h"
#include "tests/cli/cli_fixture.h"

namespace {

using cli_tests::Result;
using cli_tests::RunCli;
using testing_support::DatabaseBuilder;
using testing_support::FileExists;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Nobody ever writes into these FIFOs: an open that waited for a writer, or
// a read that did, would hang the test rather than pass it.
TEST(PosixMod, AFifoInTheModFolderIsRefusedWithoutWaiting) {
  TempDir scratch, dir;
  const std::string base = dir.File("base.dat"), modded = dir.File("modded.dat"), mod = dir.File("mod");
  const std::string out = dir.File("out.dat");
  WriteFile(base, DatabaseBuilder().Name("Walk").ShortRecord(1).Name("Run").ShortRecord(2).Build());
  WriteFile(modded, DatabaseBuilder().Name("Walk").ShortRecord(1).Name("Run").LongRecord(2, 1).Build());
  ASSERT_EQ(RunCli(scratch, {"diff", base, modded, "--write-mod", mod}).status, 0);
  const std::string pristine = dir.File("pristine");
  std::filesystem::copy(mod, pristine);
  for (const std::string name : {"000001-Run.bin", "mod.json"}) {
    SCOPED_TRACE(name);
    std::filesystem::remove_all(mod);
    std::filesystem::copy(pristine, mod);
    std::filesystem::remove(mod + "/" + name);
    ASSERT_EQ(::mkfifo((mod + "/" + name).c_str(), 0600), 0);
    const Result result = RunCli(scratch, {"apply", base, mod, "--output", out});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "varkinet-cli: " + mod + "/" + name + ": Not a regular file.\n");
    EXPECT_FALSE(FileExists(out));
  }
}

// A folder holding a mod, the databases that make an older and a newer
// one, and what each leaves in the folder.
struct ModRewrite : ::testing::Test {
  TempDir scratch, dir;
  std::string a = dir.File("a.dat"), older = dir.File("older.dat"), newer = dir.File("newer.dat");
  std::string mod = dir.File("mod");
  std::map<std::string, std::string> olderMod, newerMod;

  void SetUp() override {
    WriteFile(a, DatabaseBuilder().Name("Walk").ShortRecord(1).Name("Run").ShortRecord(2).Build());
    WriteFile(older, DatabaseBuilder().Name("Walk").ShortRecord(3).Name("Run").LongRecord(2, 1).Build());
    WriteFile(newer, DatabaseBuilder().Name("Walk").ShortRecord(1).Name("Run").ShortRecord(4).Build());
    ASSERT_EQ(RunCli(scratch, {"diff", a, newer, "--write-mod", mod}).status, 0);
    newerMod = Contents();
    std::filesystem::remove_all(mod);
    ASSERT_EQ(RunCli(scratch, {"diff", a, older, "--write-mod", mod, "--with-base"}).status, 0);
    olderMod = Contents();
    ASSERT_EQ(olderMod.size(), 5u);
  }
  std::map<std::string, std::string> Contents() const {
    std::map<std::string, std::string> contents;
    for (const auto& entry : std::filesystem::directory_iterator(mod))
      contents[entry.path().filename().string()] = ReadFile(entry.path().string());
    return contents;
  }
  std::vector<std::string> HiddenFolders() const {
    std::vector<std::string> names;
    for (const std::string& name : dir.Entries())
      if (motion::IsHiddenFolderName(name)) names.push_back(name);
    return names;
  }
  // The rewrite run under strace, injecting `fault` into renameat2.
  void RewriteInjecting(const std::string& fault, const std::string& log) {
    const std::string strace = "/usr/bin/strace";
    if (::access(strace.c_str(), X_OK) != 0) GTEST_SKIP() << "needs " << strace;
    if (testing_support::RunProgram({strace, "-o", "/dev/null", "/bin/true"}, scratch.path()).status != 0)
      GTEST_SKIP() << "strace cannot trace here (ptrace refused?)";
    testing_support::RunProgram({strace, "-f", "-o", log, "-e", "trace=renameat2,rename,renameat", "-e",
                                 "inject=renameat2:" + fault, VARKINET_CLI, "diff", a, newer, "--write-mod", mod},
                                scratch.path());
  }
};

// A file system or kernel without RENAME_EXCHANGE: the old mod moves aside
// under a hidden name, the new one takes its place, the old one goes.
TEST_F(ModRewrite, WithoutTheExchangeTheOldModMovesAsideFirst) {
  const std::string log = scratch.File("strace.log");
  RewriteInjecting("error=EINVAL", log);
  if (IsSkipped()) return;
  const std::string trace = ReadFile(log);
  EXPECT_NE(trace.find("RENAME_EXCHANGE) = -1 EINVAL (Invalid argument) (INJECTED)"), std::string::npos) << trace;
  EXPECT_NE(trace.find("rename(\"" + mod + "\", \"" + dir.path() + "/.mod.varkinet-old-"), std::string::npos) << trace;
  EXPECT_EQ(Contents(), newerMod);
  EXPECT_EQ(HiddenFolders(), std::vector<std::string>());
}

// Killed at the exchange, a run leaves the old mod whole where it was and
// the new one under a hidden name, which the next run beside it sweeps.
TEST_F(ModRewrite, ARunKilledAtTheExchangeLeavesTheOldModAndTheNextRunSweeps) {
  RewriteInjecting("signal=SIGKILL", "/dev/null");
  if (IsSkipped()) return;
  EXPECT_EQ(Contents(), olderMod);
  ASSERT_EQ(HiddenFolders().size(), 1u);
  const Result again = RunCli(scratch, {"diff", a, newer, "--write-mod", mod});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(Contents(), newerMod);
  EXPECT_EQ(HiddenFolders(), std::vector<std::string>());
}

// Only POSIX hands a program bytes that are no UTF-8 as an argument.
TEST_F(ModRewrite, AModTextThatIsNotUtf8IsAUsageError) {
  std::filesystem::remove_all(mod);
  const Result refused = RunCli(scratch, {"diff", a, newer, "--write-mod", mod, "--author", "\xC3("});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("is not valid UTF-8"), std::string::npos) << refused.err;
  EXPECT_FALSE(FileExists(mod));
}

// A link in the folder could lead anywhere: it is no file of a mod.
TEST_F(ModRewrite, AFolderHoldingALinkIsRefused) {
  ASSERT_EQ(::symlink(a.c_str(), (mod + "/000001-Run.bin.link").c_str()), 0);
  const Result refused = RunCli(scratch, {"diff", a, newer, "--write-mod", mod});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("holds \"000001-Run.bin.link\", a link or another kind of file, which no mod holds"),
            std::string::npos)
      << refused.err;
  EXPECT_TRUE(std::filesystem::is_symlink(mod + "/000001-Run.bin.link"));
  EXPECT_EQ(std::filesystem::remove(mod + "/000001-Run.bin.link"), true);
  EXPECT_EQ(Contents(), olderMod);
}

}  // namespace

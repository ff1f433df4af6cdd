// A mod folder on POSIX: a FIFO in it is refused at once, never waited on;
// --write-mod replacing a mod without the exchange, or killed at any step,
// over a link, and what it leaves beside the folder for the next run.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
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
    if (!StraceWorks()) GTEST_SKIP() << "needs strace that can trace here (ptrace refused?)";
    testing_support::RunProgram({kStrace, "-f", "-o", log, "-e", "trace=renameat2,rename,renameat", "-e",
                                 "inject=renameat2:" + fault, VARKINET_CLI, "diff", a, newer, "--write-mod", mod},
                                scratch.path());
  }
  static constexpr const char* kStrace = "/usr/bin/strace";
  bool StraceWorks() const {
    return ::access(kStrace, X_OK) == 0 &&
           testing_support::RunProgram({kStrace, "-o", "/dev/null", "/bin/true"}, scratch.path()).status == 0;
  }
  // The rewrite to the newer mod under strace with these injections; its exit status.
  int RewriteUnder(const std::vector<std::string>& injections) {
    std::vector<std::string> argv = {kStrace, "-f", "-o", scratch.File("trace.log")};
    for (const std::string& injection : injections) {
      argv.push_back("-e");
      argv.push_back(injection);
    }
    for (const std::string& arg :
         {std::string(VARKINET_CLI), std::string("diff"), a, newer, std::string("--write-mod"), mod})
      argv.push_back(arg);
    return testing_support::RunProgram(argv, scratch.path()).status;
  }
  std::vector<std::string> MovedAside() const {
    std::vector<std::string> names;
    for (const std::string& name : dir.Entries())
      if (motion::IsMovedAsideName(name, nullptr)) names.push_back(name);
    return names;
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

// A run killed at any rename of either way of exchanging, or of writing a
// new folder, leaves the old mod or the new one whole, or, between the two
// renames of the way without RENAME_EXCHANGE, the old one whole under its
// hidden name, which the next run moves back before it writes: nothing is
// ever lost, and the next run leaves no hidden folder behind.
TEST_F(ModRewrite, AKillAtAnyStepLosesNoModAndTheNextRunRecovers) {
  if (!StraceWorks()) GTEST_SKIP() << "needs strace that can trace here (ptrace refused?)";
  const std::string withoutExchange = "inject=renameat2:error=EINVAL";
  struct Way {
    const char* what;
    std::string killed;    // the call killed at its n-th time
    std::string injected;  // "" or what else is injected
  };
  const Way ways[] = {{"with the exchange, killed at rename", "rename", ""},
                      {"with the exchange, killed at renameat2", "renameat2", ""},
                      {"without the exchange", "rename", withoutExchange}};
  enum class Start { kOldMod, kEmpty, kMissing };
  int kills = 0, leftAside = 0;
  for (const Start start : {Start::kOldMod, Start::kEmpty, Start::kMissing}) {
    for (const Way& way : ways) {
      for (int n = 1;; ++n) {
        SCOPED_TRACE(std::string(way.what) + ", call " + std::to_string(n) + ", starting from " +
                     (start == Start::kOldMod  ? "an old mod"
                      : start == Start::kEmpty ? "an empty folder"
                                               : "nothing"));
        std::filesystem::remove_all(mod);
        if (start == Start::kOldMod) {
          ASSERT_EQ(RunCli(scratch, {"diff", a, older, "--write-mod", mod, "--with-base"}).status, 0);
        }
        if (start == Start::kEmpty) std::filesystem::create_directory(mod);
        std::vector<std::string> injections = {"inject=" + way.killed + ":signal=SIGKILL:when=" + std::to_string(n)};
        if (!way.injected.empty()) injections.push_back(way.injected);
        const int status = RewriteUnder(injections);
        if (status == 0) {
          EXPECT_EQ(Contents(), newerMod);
          EXPECT_EQ(HiddenFolders(), std::vector<std::string>());
          break;  // no call left to kill
        }
        ++kills;
        // Whatever the step, one whole mod stands, or the old one is aside.
        const std::vector<std::string> aside = MovedAside();
        if (!FileExists(mod) && start == Start::kMissing) {
          EXPECT_EQ(aside, std::vector<std::string>());
        } else if (!FileExists(mod)) {
          ASSERT_EQ(aside.size(), 1u);
          const std::string keptAt = dir.File(aside[0]);
          std::map<std::string, std::string> kept;
          for (const auto& entry : std::filesystem::directory_iterator(keptAt))
            kept[entry.path().filename().string()] = ReadFile(entry.path().string());
          const std::map<std::string, std::string> none;
          EXPECT_EQ(kept, start == Start::kOldMod ? olderMod : none);
          ++leftAside;
        } else {
          const auto now = Contents();
          if (start == Start::kOldMod)
            EXPECT_TRUE(now == olderMod || now == newerMod);
          else
            EXPECT_TRUE(now.empty() || now == newerMod);
        }
        const Result again = RunCli(scratch, {"diff", a, newer, "--write-mod", mod});
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(Contents(), newerMod);
        EXPECT_EQ(HiddenFolders(), std::vector<std::string>());
        if (HasFailure() || n > 20) return;
      }
    }
  }
  EXPECT_GT(kills, 10);
  EXPECT_GE(leftAside, 1);  // the kill between the two renames was reached
}

// A link at the folder's name is replaced as a name: the folder it leads
// to keeps its mod, and no hidden name is left behind.
TEST_F(ModRewrite, ALinkAtTheFolderIsReplacedAsANameAndItsTargetKept) {
  const std::string elsewhere = dir.File("elsewhere");
  std::filesystem::rename(mod, elsewhere);
  for (const std::string& target : {elsewhere, dir.File("nothing-there")}) {
    SCOPED_TRACE(target);
    std::filesystem::remove_all(mod);
    ASSERT_EQ(::symlink(target.c_str(), mod.c_str()), 0);
    const Result written = RunCli(scratch, {"diff", a, newer, "--write-mod", mod});
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_FALSE(std::filesystem::is_symlink(mod));
    EXPECT_EQ(Contents(), newerMod);
    std::map<std::string, std::string> there;
    for (const auto& entry : std::filesystem::directory_iterator(elsewhere))
      there[entry.path().filename().string()] = ReadFile(entry.path().string());
    EXPECT_EQ(there, olderMod);
    EXPECT_EQ(dir.Entries().size(), 5u) << "a.dat, older.dat, newer.dat, elsewhere, mod";
  }
}

// Replacing a mod never makes it more open: the folder keeps its mode and
// the files take the old mod.json's. Another user's folder is not replaced.
TEST_F(ModRewrite, TheNewModKeepsTheOldModesAndAnotherUsersFolderIsRefused) {
  ASSERT_EQ(::chmod(mod.c_str(), 0700), 0);
  for (const auto& [name, bytes] : olderMod) ASSERT_EQ(::chmod((mod + "/" + name).c_str(), 0600), 0);
  const Result written = RunCli(scratch, {"diff", a, newer, "--write-mod", mod});
  ASSERT_EQ(written.status, 0) << written.err;
  const auto mode = [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
  };
  EXPECT_EQ(mode(mod), 0700u);
  for (const auto& [name, bytes] : Contents()) EXPECT_EQ(mode(mod + "/" + name), 0600u) << name;
  // The folder's access list goes with it, and mod.json's to every file,
  // where the file system keeps them.
  const auto accessList = [&](const std::string& path) {
    return testing_support::RunProgram({"/usr/bin/getfacl", "--omit-header", "--absolute-names", "--numeric", path},
                                       scratch.path());
  };
  if (::access("/usr/bin/setfacl", X_OK) == 0 &&
      testing_support::RunProgram({"/usr/bin/setfacl", "-m", "u:65534:rx", mod}, scratch.path()).status == 0 &&
      testing_support::RunProgram({"/usr/bin/setfacl", "-m", "u:65534:r", mod + "/mod.json"}, scratch.path()).status ==
          0) {
    const std::string before = accessList(mod).out, fileBefore = accessList(mod + "/mod.json").out;
    ASSERT_NE(before.find("user:65534:r-x"), std::string::npos) << before;
    ASSERT_EQ(RunCli(scratch, {"diff", a, older, "--write-mod", mod}).status, 0);
    EXPECT_EQ(accessList(mod).out, before);
    for (const auto& [name, bytes] : Contents()) EXPECT_EQ(accessList(mod + "/" + name).out, fileBefore) << name;
    ASSERT_EQ(RunCli(scratch, {"diff", a, newer, "--write-mod", mod}).status, 0);
  }
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give the folder to another user";
  for (const auto& entry : std::filesystem::directory_iterator(mod))
    ASSERT_EQ(::chown(entry.path().c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chown(mod.c_str(), 65534, 65534), 0);
  const Result refused = RunCli(scratch, {"diff", a, older, "--write-mod", mod});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("File access denied. The folder belongs to another user"), std::string::npos)
      << refused.err;
  EXPECT_EQ(Contents(), newerMod);
  struct stat st {};
  ASSERT_EQ(::stat(mod.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
}

// What cannot be replaced under its name is said in words, and nothing changes.
TEST_F(ModRewrite, AFolderThatCannotBeReplacedIsRefusedInWords) {
  const std::string file = dir.File("a-file");
  WriteFile(file, "mine");
  struct Case {
    const char* what;
    std::string folder;
    std::string cwd;  // where the command runs
    std::string words;
  };
  const std::vector<Case> cases = {
      {"a file", file, dir.path(), file + ": is a file or another kind of entry, not a folder"},
      {"the current folder holding a mod", ".", mod, ".: is a mount point, a root, or the current or parent folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const testing_support::ProgramResult refused =
        testing_support::RunProgram({"/bin/sh", "-c", "cd \"$1\" && exec \"$2\" diff \"$3\" \"$4\" --write-mod \"$5\"",
                                     "sh", c.cwd, VARKINET_CLI, a, newer, c.folder},
                                    scratch.path());
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find(c.words), std::string::npos) << refused.err;
    EXPECT_EQ(refused.err.find("I/O error"), std::string::npos) << refused.err;
  }
  EXPECT_EQ(ReadFile(file), "mine");
  EXPECT_EQ(Contents(), olderMod);
  EXPECT_EQ(HiddenFolders(), std::vector<std::string>());
}

// A mount point is no name a rename can move: an empty one is written into,
// each file under a hidden name until all are there; one holding a mod is
// refused in words.
TEST_F(ModRewrite, AnEmptyMountPointIsWrittenIntoAndAFullOneRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to mount a tmpfs";
  const std::string point = dir.File("mounted");
  ASSERT_TRUE(std::filesystem::create_directory(point));
  if (::mount("tmpfs", point.c_str(), "tmpfs", 0, "size=1m") != 0) GTEST_SKIP() << "cannot mount a tmpfs here";
  const Result written = RunCli(scratch, {"diff", a, newer, "--write-mod", point});
  EXPECT_EQ(written.status, 0) << written.err;
  std::map<std::string, std::string> there;
  for (const auto& entry : std::filesystem::directory_iterator(point))
    there[entry.path().filename().string()] = ReadFile(entry.path().string());
  EXPECT_EQ(there, newerMod);
  const Result refused = RunCli(scratch, {"diff", a, older, "--write-mod", point});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find(": is a mount point"), std::string::npos) << refused.err;
  EXPECT_EQ(::umount(point.c_str()), 0);
}

// What an earlier run left beside the folder: an old mod moved aside comes
// back where the folder is missing; otherwise only its own files go, a
// folder holding anything else stays, and a link moved aside goes as a
// name. The hidden folders of another folder, and earlier versions' hidden
// names, follow their own rules.
TEST_F(ModRewrite, WhatAnEarlierRunLeftBesideTheFolderIsMovedBackOrTakenAwayByItsRules) {
  const std::string aside = dir.File(".mod.varkinet-old-abcdefghij");
  const std::string otherAside = dir.File(".other.varkinet-old-abcdefghij");
  const std::string legacy = dir.File(".varkinet-abcdefghij.dir");
  const auto copyOldModTo = [&](const std::string& where) { std::filesystem::copy(mod, where); };
  // Missing: moved back, with the user's file it holds, so the folder is refused and nothing is lost.
  copyOldModTo(aside);
  WriteFile(aside + "/notes.txt", "mine");
  std::filesystem::remove_all(mod);
  const Result refused = RunCli(scratch, {"diff", a, newer, "--write-mod", mod});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("holds \"notes.txt\""), std::string::npos) << refused.err;
  EXPECT_FALSE(FileExists(aside));
  auto back = Contents();
  EXPECT_EQ(back["notes.txt"], "mine");
  back.erase("notes.txt");
  EXPECT_EQ(back, olderMod);
  std::filesystem::remove(mod + "/notes.txt");

  // Present: only the files the old mod.json names go.
  copyOldModTo(aside);
  WriteFile(aside + "/notes.txt", "mine");
  copyOldModTo(otherAside);
  const std::string elsewhere = dir.File("elsewhere");
  copyOldModTo(elsewhere);
  const std::string linkAside = dir.File(".mod.varkinet-old-klmnopqrst");
  ASSERT_EQ(::symlink(elsewhere.c_str(), linkAside.c_str()), 0);
  ASSERT_EQ(::mkdir(legacy.c_str(), 0700), 0);
  WriteFile(legacy + "/000001-Run.bin", "record");
  const Result written = RunCli(scratch, {"diff", a, newer, "--write-mod", mod});
  EXPECT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(Contents(), newerMod);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(aside)) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"notes.txt"});
  EXPECT_FALSE(std::filesystem::is_symlink(linkAside));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(elsewhere), {}), 5);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(otherAside), {}), 5);
  EXPECT_FALSE(FileExists(legacy));
}

// Each record file written is one more name in the folder: a sweep for each
// would read the folder once per file. The folder is read as often for 40
// records as for 2.
TEST(PosixModWrite, TheFolderIsListedAsOftenForManyRecordsAsForFew) {
  TempDir scratch, dir;
  if (::access("/usr/bin/strace", X_OK) != 0 ||
      testing_support::RunProgram({"/usr/bin/strace", "-o", "/dev/null", "/bin/true"}, scratch.path()).status != 0)
    GTEST_SKIP() << "needs strace that can trace here (ptrace refused?)";
  const auto databases = [](int changed) {
    DatabaseBuilder a, b;
    for (int i = 0; i < 40; ++i) {
      a.Name("M" + std::to_string(i)).ShortRecord(1);
      b.Name("M" + std::to_string(i)).ShortRecord(i < changed ? 2 : 1);
    }
    return std::make_pair(a.Build(), b.Build());
  };
  std::vector<size_t> listings;
  for (const int changed : {2, 40}) {
    const auto [a, b] = databases(changed);
    WriteFile(dir.File("a.dat"), a);
    WriteFile(dir.File("b.dat"), b);
    const std::string mod = dir.File("mod" + std::to_string(changed));
    for (const bool over : {false, true}) {  // into a new folder, then over the mod it made
      const std::string log = scratch.File("trace.log");
      const testing_support::ProgramResult run =
          testing_support::RunProgram({"/usr/bin/strace", "-f", "-o", log, "-e", "trace=getdents64", VARKINET_CLI,
                                       "diff", dir.File("a.dat"), dir.File("b.dat"), "--write-mod", mod},
                                      scratch.path());
      // Judged by what it wrote: a leak checker cannot run under ptrace and
      // may fail the exit of a build that has one.
      ASSERT_TRUE(FileExists(mod + "/mod.json")) << run.err;
      const std::string trace = ReadFile(log);
      size_t calls = 0;
      for (size_t at = trace.find("getdents64("); at != std::string::npos; at = trace.find("getdents64(", at + 1))
        ++calls;
      listings.push_back(calls);
      (void)over;
    }
  }
  EXPECT_EQ(listings[0], listings[2]);
  EXPECT_EQ(listings[1], listings[3]);
}

}  // namespace

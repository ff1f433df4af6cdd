// Kills a process in the middle of splicing a large database, at every file
// operation and after many delays, and checks what a user would find.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "motion/engine/opening.h"
#include "motion/engine/splice.h"
#include "tests/faults/fault_injecting_file_system.h"
#include "tests/support/database_builder.h"
#include "tests/support/splice_rule.h"
#include "tests/support/temp_dir.h"

namespace {

using faults::FaultInjectingFileSystem;
using testing_support::DatabaseBuilder;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

const std::string kEarlierOutput = "the output of an earlier run";

// About 40 MB: short records with a long one every tenth, so that the walk
// takes many buffer refills and, past 32 MiB, writes behind the walk on a helper thread.
DatabaseBuilder LargeDatabase() {
  return DatabaseBuilder().IndexEntries(40).MixedRecords(120000, 10, 4, 250).Tail("trailing bytes");
}

class CrashScene {
 public:
  CrashScene() {
    DatabaseBuilder builder = LargeDatabase();
    database_ = builder.Build();
    replacement_ = std::string(3 << 20, 'M');
    const auto record = builder.Records()[kSelected];
    expected_ = testing_support::ExpectedSplice(database_, record.offset, record.length, replacement_);
    WriteFile(DatabasePath(), database_);
    WriteFile(dir_.File("motion.bin"), replacement_);
  }

  std::string DatabasePath() const { return dir_.File("motions.dat"); }

  // Runs the splice in a child process, which `start` may arrange to die.
  // Returns the child's wait status.
  int SpliceInChild(bool namedTemporaries, const std::function<void(FaultInjectingFileSystem&)>& start,
                    const std::function<void(pid_t)>& whileRunning = nullptr) {
    WriteFile(DatabasePath() + "_new", kEarlierOutput);
    pid_t child = fork();
    if (child == 0) {
      FaultInjectingFileSystem system({.namedTemporaries = namedTemporaries});
      start(system);
      try {
        motion::FileSet files(system);
        motion::OpenDatabase(files, DatabasePath(), [](const std::string&) {});
        motion::Splice(files, kSelected, dir_.File("motion.bin"));
      } catch (...) {
        _exit(2);
      }
      _exit(0);
    }
    if (whileRunning) whileRunning(child);
    int status = 0;
    waitpid(child, &status, 0);
    return status;
  }

  // What a user finds after the crash. Returns the contents of the leftover
  // temporaries.
  std::vector<std::string> Check() {
    EXPECT_TRUE(ReadFile(DatabasePath()) == database_) << "the database changed";
    std::string output = ReadFile(DatabasePath() + "_new");
    EXPECT_TRUE(output == kEarlierOutput || output == expected_)
        << "a partial output of " << output.size() << " bytes stands under the output's name";
    std::vector<std::string> leftovers;
    for (const std::string& name : dir_.Entries()) {
      if (name == "motions.dat" || name == "motions.dat_new" || name == "motion.bin") continue;
      EXPECT_TRUE(name.starts_with(".varkinet-") && name.ends_with(".tmp")) << name << " is not clearly temporary";
      leftovers.push_back(ReadFile(dir_.File(name)));
      std::filesystem::remove(dir_.File(name));
    }
    return leftovers;
  }

  const std::string& expected() const { return expected_; }

  static constexpr int32_t kSelected = 115000;

 private:
  TempDir dir_;
  std::string database_;
  std::string replacement_;
  std::string expected_;
};

// The operations of one whole run, as a child that is left alone reports them.
std::vector<std::string> OperationsOfOneRun(CrashScene& scene, bool named) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {};
  int status = scene.SpliceInChild(named, [&](FaultInjectingFileSystem& system) {
    system.OnOperation([&system, fd = pipeEnds[1]](int64_t) {
      std::string line = system.journal().back() + "\n";
      (void)!write(fd, line.data(), line.size());
    });
  });
  close(pipeEnds[1]);
  std::string journal;
  char buffer[4096];
  for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) journal.append(buffer, size_t(got));
  close(pipeEnds[0]);
  std::vector<std::string> operations;
  for (size_t start = 0, end; (end = journal.find('\n', start)) != std::string::npos; start = end + 1)
    operations.push_back(journal.substr(start, end - start));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  scene.Check();
  return operations;
}

// Every operation of a run is a kill point; the points are dealt out to
// shards, so that the sweep, the longest test, runs side by side with others.
struct KillShard {
  bool named;  // a named temporary, or an anonymous one
  int shard;
};
constexpr int kKillShards = 3;

void PrintTo(const KillShard& shard, std::ostream* out) {
  *out << (shard.named ? "named" : "anonymous") << " temporary, shard " << shard.shard + 1 << " of " << kKillShards;
}

class CrashSafetyAtEveryOperation : public testing::TestWithParam<KillShard> {};

TEST_P(CrashSafetyAtEveryOperation, KilledAtEveryOperation) {
  const auto [named, shard] = GetParam();
  CrashScene scene;
  int points = 0;
  int killedPoints = 0;
  const std::vector<std::string> operations = OperationsOfOneRun(scene, named);
  const auto count = static_cast<int64_t>(operations.size());
  ASSERT_GT(count, 10);
  ASSERT_GT(std::count(operations.begin(), operations.end(), "copy"), 1);
  for (int64_t k = 1 + shard; k <= count; k += kKillShards) {
    const std::string& operation = operations[static_cast<size_t>(k - 1)];
    SCOPED_TRACE(std::string(named ? "named" : "anonymous") + " temporary, killed before operation " +
                 std::to_string(k) + " of " + std::to_string(count) + " (" + operation + ")");
    int status = scene.SpliceInChild(named, [k](FaultInjectingFileSystem& system) {
      system.OnOperation([k](int64_t n) {
        if (n == k) raise(SIGKILL);
      });
    });
    // The helper thread's share of the calls varies a little from run to
    // run, so a late point can fall after the last call.
    bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    EXPECT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
    killedPoints += killed;
    std::vector<std::string> leftovers = scene.Check();
    EXPECT_LE(leftovers.size(), 1u);
    // An anonymous temporary vanishes with the process. It has a name only
    // once complete, inside Commit between linking it and renaming it over
    // the output, for Linux cannot link a file over an existing name.
    if (!named && !leftovers.empty()) {
      EXPECT_TRUE(leftovers[0] == scene.expected()) << "partial leftover";
    }
    ++points;
    if (HasFailure()) return;
  }
  std::cout << "crash safety: killed at " << killedPoints << " of " << points << " operations\n";
  EXPECT_GE(killedPoints, points * 9 / 10);
}

INSTANTIATE_TEST_SUITE_P(Shards, CrashSafetyAtEveryOperation,
                         testing::Values(KillShard{false, 0}, KillShard{false, 1}, KillShard{false, 2},
                                         KillShard{true, 0}, KillShard{true, 1}, KillShard{true, 2}),
                         [](const testing::TestParamInfo<KillShard>& info) {
                           return std::string(info.param.named ? "named" : "anonymous") + "_" +
                                  std::to_string(info.param.shard + 1) + "of" + std::to_string(kKillShards);
                         });

TEST(CrashSafety, KilledAfterVariedDelays) {
  CrashScene scene;
  auto started = std::chrono::steady_clock::now();
  int status = scene.SpliceInChild(false, [](FaultInjectingFileSystem&) {});
  auto whole = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  scene.Check();

  constexpr int kPoints = 24;
  int killedMidway = 0;
  for (int i = 0; i < kPoints; ++i) {
    auto delay = whole * i / (kPoints - 4);  // the last few land after the end
    SCOPED_TRACE("killed after " + std::to_string(std::chrono::duration<double>(delay).count()) + " s");
    status = scene.SpliceInChild(
        i % 2 == 1, [](FaultInjectingFileSystem&) {},
        [&](pid_t child) {
          std::this_thread::sleep_for(delay);
          kill(child, SIGKILL);
        });
    if (WIFSIGNALED(status)) ++killedMidway;
    scene.Check();
  }
  std::cout << "crash safety: killed after " << kPoints << " delays, " << killedMidway << " in mid-run\n";
  // How many land mid-run depends on the machine's load; the kills at every
  // operation above are the exhaustive part. This only makes sure some did.
  EXPECT_GE(killedMidway, 4);
}

}  // namespace

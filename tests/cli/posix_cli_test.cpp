// The command line where only POSIX can show it: a full standard output,
// and outputs that are FIFOs, devices and links to them.
#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <iostream>
#include <optional>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "motion/file/temporary_name.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/splice_rule.h"

const char* const cli_tests::kNoFolderMessage = "File not found.";

namespace {

using cli_tests::Fixture;
using cli_tests::Result;
using cli_tests::RunCli;
using testing_support::DatabaseBuilder;
using testing_support::ExpectedSplice;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Reads a FIFO from the first writer's first byte to its last, in a thread
// of its own, reading `limit` bytes at most before it closes its end. It
// holds the FIFO itself open from the start, so that a program that renames
// something over the name cannot leave it waiting.
class FifoReader {
 public:
  explicit FifoReader(const std::string& path, size_t limit = SIZE_MAX)
      : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
    EXPECT_GE(fd_, 0) << path;
    thread_ = std::thread([this, limit] {
      char block[4096];
      while (fd_ >= 0 && bytes_.size() < limit) {
        // A FIFO no writer has opened yet shows neither data nor a hang-up.
        pollfd watch{fd_, POLLIN, 0};
        if (::poll(&watch, 1, 20) == 0) {
          if (stop_) break;
          continue;
        }
        ssize_t got = ::read(fd_, block, std::min(sizeof block, limit - bytes_.size()));
        if (got < 0 && errno == EAGAIN) continue;
        if (got <= 0) break;  // every writer has closed its end
        bytes_.append(block, static_cast<size_t>(got));
      }
      if (fd_ >= 0) ::close(fd_);
    });
  }
  ~FifoReader() { Finish(); }

  // What the reader got, once the program that writes has ended.
  const std::string& Finish() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return bytes_;
  }

 private:
  int fd_;
  std::string bytes_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The type of the node at `path` itself, a link not followed.
mode_t NodeType(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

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
  const std::string motion = cli_tests::ShortRecordBytes();
  const std::string expected = testing_support::ExpectedSplice(database, record.offset, record.length, motion);
  WriteFile(dir.File("db"), database);
  WriteFile(dir.File("motion"), motion);
  const std::vector<std::string> replace = {"replace", dir.File("db"), "--index", "1", dir.File("motion")};

  std::vector<std::string> killed = {strace,      "-f", "-o", "/dev/null", "-e", "inject=/^rename:signal=SIGKILL",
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

// One row per kind of output. A target that is neither a plain file nor a
// folder is written into, in order, and stays what it was; nothing else
// appears in the folder.
TEST(Cli, ExtractWritesThroughFifosDevicesAndLinksToThem) {
  DatabaseBuilder builder = Fixture();
  const std::string database = builder.Build();
  const auto record = builder.Records()[1];
  const std::string bytes = database.substr(static_cast<size_t>(record.offset), static_cast<size_t>(record.length));
  const bool root = ::geteuid() == 0;
  if (!root) std::cout << "[ SKIPPED ] device-node rows: mknod needs root\n";

  struct Row {
    const char* name;
    // Makes the target in the folder and returns the OUTPUT argument.
    std::function<std::string(const TempDir&)> make;
    const char* node;   // the node checked afterwards, "" for none
    mode_t type;        // its type then, as lstat sees it
    bool stdoutToFifo;  // standard output is a FIFO read by the test
    bool readsTarget;   // the target itself is a FIFO read by the test
    int status;
    std::string got;    // what the reader got
    std::string error;  // standard error, after "varkinet-cli: OUTPUT: "
    bool needsRoot = false;
  };
  const Row rows[] = {
      {"fifo",
       [](const TempDir& d) {
         ::mkfifo(d.File("fifo").c_str(), 0600);
         return d.File("fifo");
       },
       "fifo", S_IFIFO, false, true, 0, bytes, ""},
      {"null device",
       [](const TempDir& d) {
         ::mknod(d.File("null").c_str(), S_IFCHR | 0666, makedev(1, 3));
         return d.File("null");
       },
       "null", S_IFCHR, false, false, 0, "", "", true},
      {"full device",
       [](const TempDir& d) {
         ::mknod(d.File("full").c_str(), S_IFCHR | 0666, makedev(1, 7));
         return d.File("full");
       },
       "full", S_IFCHR, false, false, 1, "", "Disk full.\n", true},
      {"link to standard output",
       [](const TempDir& d) {
         EXPECT_EQ(::symlink("/proc/self/fd/1", d.File("link").c_str()), 0);
         return d.File("link");
       },
       "link", S_IFLNK, true, false, 0, bytes, ""},
      {"dash", [](const TempDir&) { return std::string("-"); }, "", 0, true, false, 0, bytes, ""},
      {"directory",
       [](const TempDir& d) {
         ::mkdir(d.File("sub").c_str(), 0700);
         return d.File("sub");
       },
       "sub", S_IFDIR, false, false, 1, "", "File access denied. It is a directory, not a file.\n"},
      // A link to a plain file: its name is replaced, its target untouched.
      {"link to a plain file",
       [](const TempDir& d) {
         WriteFile(d.File("plain"), "old");
         EXPECT_EQ(::symlink("plain", d.File("named").c_str()), 0);
         return d.File("named");
       },
       "named", S_IFREG, false, false, 0, "", ""},
  };
  for (const Row& row : rows) {
    if (row.needsRoot && !root) continue;
    TempDir dir;
    WriteFile(dir.File("db"), database);
    const std::string output = row.make(dir);
    std::vector<std::string> before = dir.Entries();
    std::string stdoutPath;
    std::optional<FifoReader> reader;
    if (row.stdoutToFifo) {
      stdoutPath = dir.File("stdout");
      ::mkfifo(stdoutPath.c_str(), 0600);
      before = dir.Entries();
      reader.emplace(stdoutPath);
    } else if (row.readsTarget) {
      reader.emplace(output);
    }
    Result r = RunCli(dir, {"extract", dir.File("db"), "--index", "1", output}, stdoutPath);
    const std::string got = reader ? reader->Finish() : std::string();
    EXPECT_EQ(r.status, row.status) << row.name << ": " << r.err;
    EXPECT_EQ(r.err, row.error.empty() ? "" : "varkinet-cli: " + output + ": " + row.error) << row.name;
    EXPECT_EQ(got, row.got) << row.name;
    if (*row.node) {
      EXPECT_EQ(NodeType(dir.File(row.node)), row.type) << row.name;
    }
    EXPECT_EQ(dir.Entries(), before) << row.name;
    if (std::string(row.name) == "link to a plain file") {
      EXPECT_EQ(ReadFile(dir.File("named")), bytes);
      EXPECT_EQ(ReadFile(dir.File("plain")), "old");
    }
  }
}

// replace writes through the same way, for --output and for DATABASE_new,
// and takes a replacement from standard input.
TEST(Cli, ReplaceWritesThroughAFifoAndReadsStandardInput) {
  DatabaseBuilder builder = Fixture();
  const std::string database = builder.Build();
  const auto record = builder.Records()[1];
  const std::string motion = cli_tests::LongRecordBytes(2, 3);
  const std::string expected = ExpectedSplice(database, record.offset, record.length, motion);
  TempDir dir;
  WriteFile(dir.File("db"), database);
  WriteFile(dir.File("motion"), motion);
  for (const bool byDefault : {false, true}) {
    const std::string fifo = dir.File(byDefault ? "db_new" : "fifo");
    ::mkfifo(fifo.c_str(), 0600);
    const std::vector<std::string> before = dir.Entries();
    FifoReader reader(fifo);
    std::vector<std::string> args = {"replace", dir.File("db"), "--index", "1", "-"};
    if (!byDefault) args.insert(args.end(), {"--output", fifo});
    Result r = RunCli(dir, args, "", dir.File("motion"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(reader.Finish(), expected) << byDefault;
    EXPECT_EQ(NodeType(fifo), S_IFIFO);
    EXPECT_EQ(dir.Entries(), before);
  }
}

// A reader that goes away midway leaves an output that is incomplete, and
// the error line says so, where a SIGPIPE would have ended the process
// without a word.
TEST(Cli, AStreamCutShortIsReportedIncomplete) {
  DatabaseBuilder builder = Fixture();
  const std::string database = builder.Build();
  TempDir dir;
  WriteFile(dir.File("db"), database);
  WriteFile(dir.File("motion"), cli_tests::LongRecordBytes(1, 1u << 19));  // far beyond a pipe's buffer
  ::mkfifo(dir.File("fifo").c_str(), 0600);
  FifoReader reader(dir.File("fifo"), 100);
  Result r = RunCli(dir, {"replace", dir.File("db"), "--index", "1", dir.File("motion"), "--output", dir.File("fifo")});
  const auto record = builder.Records()[1];
  EXPECT_EQ(reader.Finish(),
            ExpectedSplice(database, record.offset, record.length, ReadFile(dir.File("motion"))).substr(0, 100));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "varkinet-cli: " + dir.File("fifo") + ": I/O error " + std::to_string(1000 + EPIPE) +
                       ". The output is incomplete.\n");
}

}  // namespace

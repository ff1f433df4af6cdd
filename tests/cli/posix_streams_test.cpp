// The command line with the standard streams and descriptors a shell hands
// it: closed ones, ones open on the database or a replacement, and paths
// that stand for them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <string>
#include <vector>

#include "motion/file/temporary_name.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/splice_rule.h"

extern char** environ;

namespace {

using cli_tests::Fixture;
using cli_tests::Result;
using testing_support::DatabaseBuilder;
using testing_support::ExpectedSplice;
using testing_support::FileExists;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Runs `script` with sh in `dir`, where $V is the program and the files of
// the test are: db, motion (a replacement), fd1 (a link to /proc/self/fd/1).
Result RunScript(const TempDir& dir, const std::string& script) {
  return testing_support::RunProgram({"/bin/sh", "-c", "cd \"$1\" && V=\"$0\" && " + script, VARKINET_CLI, dir.path()},
                                     dir.path());
}

constexpr const char* kUnprivileged = "setpriv --reuid=nobody --regid=nogroup --clear-groups";

// Each case as a shell runs it. The database is never changed, and nothing
// of the program's own is left in the folder.
TEST(CliStreams, StandardStreamsAndDescriptorsAreWrittenAsInherited) {
  DatabaseBuilder builder = Fixture();
  const std::string database = builder.Build();
  const auto record = builder.Records()[1];
  const std::string motion = cli_tests::LongRecordBytes(2, 3);
  const std::string extracted = database.substr(static_cast<size_t>(record.offset), static_cast<size_t>(record.length));
  const std::string spliced = ExpectedSplice(database, record.offset, record.length, motion);
  const bool root = ::geteuid() == 0;

  struct Row {
    const char* name;
    std::string script;
    int status;
    std::string error;    // standard error, whole
    const char* file;     // a file to check afterwards, "" for none
    std::string bytes;    // what it holds
    bool absent = false;  // or that it does not exist
    bool asNobody = false;
  };
  const std::string closed = "The standard stream was closed when the program started.\n";
  const Row rows[] = {
      // Descriptor 0 closed: the database took its number and was read as the replacement.
      {"replacement - with standard input closed", "\"$V\" replace db --index 1 - --force --output o.dat <&-", 1,
       "varkinet-cli: -: " + closed, "o.dat", "", true},
      // Reopened on /dev/null, descriptor 0 is nothing the program opened.
      {"/dev/stdin as the replacement with standard input closed",
       "\"$V\" replace db --index 1 /dev/stdin --force --output o.dat <&-", 1,
       "varkinet-cli: /dev/stdin: Not a regular file.\n", "o.dat", "", true},
      {"--output - with standard output closed", "\"$V\" replace db --index 1 motion --output - >&-", 1,
       "varkinet-cli: -: " + closed, "", ""},
      {"a link to standard output, closed", "\"$V\" extract db --index 1 fd1 >&-", 1, "varkinet-cli: fd1: " + closed,
       "", ""},
      {"standard output appended to the database", "\"$V\" replace db --index 1 motion --output - >> db", 1,
       "varkinet-cli: -: The output would replace the database itself.\n", "", ""},
      {"standard output open read-write on the database", "\"$V\" replace db --index 1 motion --output - 1<> db", 1,
       "varkinet-cli: -: The output would replace the database itself.\n", "", ""},
      {"a link to standard output on the database", "\"$V\" extract db --index 1 fd1 >> db", 1,
       "varkinet-cli: fd1: The output would replace the database itself.\n", "", ""},
      {"standard output appended to a replacement", "\"$V\" replace db --index 1 motion --output - >> motion", 1,
       "varkinet-cli: -: The output would be written into a replacement file itself.\n", "motion", motion},
      {"/dev/fd/N open on a replacement", "\"$V\" replace db --index 1 motion --output /dev/fd/7 7<> motion", 1,
       "varkinet-cli: /dev/fd/7: The output would be written into a replacement file itself.\n", "motion", motion},
      // Written into, and the link left as it was rather than renamed over.
      {"a link to standard output, redirected to a file",
       "\"$V\" extract db --index 1 fd1 > out && [ \"$(readlink fd1)\" = /proc/self/fd/1 ]", 0, "", "out", extracted},
      {"/dev/fd/N the shell opened", "\"$V\" replace db --index 1 motion --output /dev/fd/7 7> out", 0, "", "out",
       spliced},
      {"the offset of standard output is shared", "{ printf abc; \"$V\" extract db --index 1 fd1; printf xyz; } > out",
       0, "", "out", "abc" + extracted + "xyz"},
      {"standard output's append mode is kept",
       "printf abc > out && \"$V\" replace db --index 1 motion --output fd1 >> out", 0, "", "out", "abc" + spliced},
      // Descriptor 3 is the program's own by then (the database's, most
      // likely), never one to write the output into.
      {"a descriptor the shell did not give", "\"$V\" extract db --index 1 /dev/fd/3 3>&-", 1,
       "varkinet-cli: /dev/fd/3: File not found.\n", "", ""},
      // Refused with 203 before: "-" was looked up as the file ./-.
      {"a database named ./- with --output -", "cp db ./- && \"$V\" replace ./- --index 1 motion --output - > out", 0,
       "", "out", spliced},
      {"/dev/stdout as an unprivileged user",
       "chmod 755 . && chmod 644 db && mkdir -m 1777 tmp && TMPDIR=\"$PWD/tmp\" " + std::string(kUnprivileged) +
           " \"$V\" extract db --index 1 /dev/stdout > out",
       0, "", "out", extracted, false, true},
  };
  if (!root) std::cout << "[ SKIPPED ] the unprivileged row: setpriv needs root\n";
  for (const Row& row : rows) {
    if (row.asNobody && !root) continue;
    SCOPED_TRACE(row.name);
    TempDir dir;
    WriteFile(dir.File("db"), database);
    WriteFile(dir.File("motion"), motion);
    ASSERT_EQ(::symlink("/proc/self/fd/1", dir.File("fd1").c_str()), 0);
    Result r = RunScript(dir, row.script);
    EXPECT_EQ(r.status, row.status) << r.err;
    EXPECT_EQ(r.err, row.error);
    if (*row.file) {
      if (row.absent)
        EXPECT_FALSE(FileExists(dir.File(row.file)));
      else
        EXPECT_EQ(ReadFile(dir.File(row.file)), row.bytes);
    }
    EXPECT_EQ(ReadFile(dir.File("db")), database);
    for (const std::string& entry : dir.Entries()) EXPECT_FALSE(motion::IsHiddenTemporaryName(entry)) << entry;
  }
}

// How a process ended: its exit status, or 128 + the signal that ended it, as a shell shows it.
struct Ending {
  int status = -1;
  std::string err;
};

// Runs `args` with standard output a pipe whose reader is gone before the
// program starts, so that its first write meets a broken pipe.
Ending RunIntoBrokenPipe(const TempDir& dir, std::vector<std::string> args) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return {};
  ::close(pipeEnds[0]);
  const std::string errPath = dir.File(".stderr");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // SIGPIPE as a terminal's shell leaves it, whatever the test runner did with it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &pipeSignal);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  Ending ending;
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ) == 0) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ending.status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    ending.err = ReadFile(errPath);
  }
  ::close(pipeEnds[1]);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return ending;
}

// list and inspect end on SIGPIPE without a word, as ls and cat do; where
// the signal is ignored, the broken pipe is a failure to write, said in
// one line.
TEST(CliStreams, ListAndInspectIntoABrokenPipeEndAsLsDoes) {
  TempDir dir;
  WriteFile(dir.File("db"), Fixture().Build());
  for (const char* command : {"list", "inspect"}) {
    SCOPED_TRACE(command);
    Ending ending = RunIntoBrokenPipe(dir, {VARKINET_CLI, command, dir.File("db")});
    EXPECT_EQ(ending.status, 128 + SIGPIPE);
    EXPECT_EQ(ending.err, "");

    ending = RunIntoBrokenPipe(dir, {"/bin/sh", "-c", "trap '' PIPE && exec \"$0\" \"$1\" \"$2\"", VARKINET_CLI,
                                     command, dir.File("db")});
    EXPECT_EQ(ending.status, 1);
    EXPECT_EQ(ending.err, "varkinet-cli: cannot write standard output: Broken pipe\n");
  }
}

}  // namespace

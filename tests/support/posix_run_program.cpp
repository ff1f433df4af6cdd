/*
 * Runs a program with its standard streams tied to files, waits for it to end and reads back what
 * it wrote. With files instead of pipes, a large output cannot fill a pipe and stall the program
 * during the wait.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace testing_support {

ProgramResult RunProgram(std::vector<std::string> args, const std::string& scratchDir, const std::string& stdoutPath,
                         const std::string& stdinPath) {
  std::vector<char*> argv;
  // The pointers lead into args, which must not change until the spawn.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string outPath = stdoutPath.empty() ? scratchDir + "/.stdout" : stdoutPath;
  const std::string errPath = scratchDir + "/.stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, stdinPath.empty() ? "/dev/null" : stdinPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  ProgramResult result;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    // A signal can interrupt the wait, which is then taken up again.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A program ended by a signal has no exit code and gives -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Output sent to the caller's own file stays there, and out is left empty.
    if (stdoutPath.empty()) result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
  }
  posix_spawn_file_actions_destroy(&actions);
  if (stdoutPath.empty()) std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  return result;
}

}  // namespace testing_support

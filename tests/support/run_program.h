// Runs a program to its end, with no input unless it is given a file, its
// standard output and error caught in files in a scratch folder of the
// caller's choosing, so that the folder under test sees nothing but what the
// program itself writes there.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct ProgramResult {
  int status = -1;  // the exit status, or -1 when it could not start or did not exit
  std::string out;
  std::string err;
};

// argv[0] is the program's path; it is not looked up in PATH. With
// `stdoutPath`, standard output goes there instead (and `out` stays empty);
// with `stdinPath`, standard input comes from there.
ProgramResult RunProgram(std::vector<std::string> argv, const std::string& scratchDir,
                         const std::string& stdoutPath = "", const std::string& stdinPath = "");

}  // namespace testing_support

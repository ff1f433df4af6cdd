// A run that holds a hidden temporary, partly written, until it is killed:
// the live run another process's sweep must leave alone. Takes the output
// path; prints the temporary's hidden name on a line of its own.
#include <windows.h>

#include <cstdio>
#include <memory>

#include "motion/file_system.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::unique_ptr<motion::TemporaryFile> file;
  size_t done = 0;
  if (motion::SystemFileSystem().CreateTemporaryFor(argv[1], &file) || file->WriteAt("partial", 7, 0, &done))
    return 1;
  std::printf("%s\n", file->HiddenName().c_str());
  std::fflush(stdout);
  ::Sleep(INFINITE);
}

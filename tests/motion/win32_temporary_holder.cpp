// A live run for another process's sweep to leave alone. `holder OUTPUT`
// holds a hidden temporary for OUTPUT, partly written, until it is killed,
// and prints its hidden name on a line of its own. `holder --open FILE`
// holds FILE open, sharing everything, as a run has its finished temporary
// open between unmarking and renaming it, prints "held", and closes it and
// ends at a line on its standard input.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "motion/file/file_system.h"
#include "motion/file/win32/text.h"
#include "tests/support/hidden_temporaries.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--open") == 0) {
    HANDLE handle = ::CreateFileW(motion::Utf8ToWide(argv[2]).c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return 1;
    std::printf("held\n");
    std::fflush(stdout);
    char c = 0;
    DWORD got = 0;
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &c, 1, &got, nullptr) && got == 1 && c != '\n') {
    }
    ::CloseHandle(handle);
    return 0;
  }
  if (argc != 2) return 2;
  std::unique_ptr<motion::TemporaryFile> file;
  std::error_code e;
  const std::string hidden = testing_support::HiddenTemporaryMadeBy(argv[1], [&] {
    e = motion::SystemFileSystem().CreateTemporaryFor(argv[1], 0666, &file);
  });
  size_t done = 0;
  if (e || hidden.empty() || file->WriteAt("partial", 7, 0, &done)) return 1;
  std::printf("%s\n", hidden.c_str());
  std::fflush(stdout);
  ::Sleep(INFINITE);
}

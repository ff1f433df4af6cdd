// Hidden temporaries left by dead runs are removed by the next temporary made
// in their folder; a live run's, held open by another process, and anything
// that only looks like ours, stay.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>

#include "motion/file/file_system.h"
#include "motion/file/temporary_name.h"
#include "motion/file/win32/text.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::FileExists;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// The holder program, its standard input and output on pipes, killed at the
// end of the scope if it is still running.
class Holder {
 public:
  explicit Holder(const std::string& arguments) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE childIn = nullptr;
    HANDLE childOut = nullptr;
    if (!::CreatePipe(&childIn, &input_, &inherit, 0)) return;
    if (!::CreatePipe(&output_, &childOut, &inherit, 0)) return;
    ::SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childIn;
    startup.hStdOutput = childOut;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    std::wstring commandLine = motion::Utf8ToWide("holder " + arguments);
    if (!::CreateProcessW(motion::Utf8ToWide(TEMPORARY_HOLDER).c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                          nullptr, nullptr, &startup, &process_))
      process_ = {};
    ::CloseHandle(childIn);
    ::CloseHandle(childOut);
    if (process_.hProcess) line_ = ReadLine();
  }
  ~Holder() {
    Kill();
    for (HANDLE handle : {input_, output_})
      if (handle) ::CloseHandle(handle);
  }

  // What the holder printed first: the hidden temporary's full path, or
  // "held"; "" if it failed.
  const std::string& line() const { return line_; }

  // Lets the holder close what it holds and end, and waits for that.
  void Release() {
    DWORD put = 0;
    ::WriteFile(input_, "\n", 1, &put, nullptr);
    if (process_.hProcess) ::WaitForSingleObject(process_.hProcess, INFINITE);
  }

  void Kill() {
    if (!process_.hProcess) return;
    ::TerminateProcess(process_.hProcess, 99);
    ::WaitForSingleObject(process_.hProcess, INFINITE);
    ::CloseHandle(process_.hThread);
    ::CloseHandle(process_.hProcess);
    process_ = {};
  }

 private:
  std::string ReadLine() {
    std::string line;
    char c = 0;
    DWORD got = 0;
    // The holder's standard output is in text mode: its line ends in "\r\n".
    while (::ReadFile(output_, &c, 1, &got, nullptr) && got == 1 && c != '\n') {
      if (c != '\r') line += c;
    }
    return line;
  }

  PROCESS_INFORMATION process_{};
  HANDLE input_ = nullptr;
  HANDLE output_ = nullptr;
  std::string line_;
};

// What the next opening that writes into the folder does first.
void MakeTemporaryIn(const TempDir& dir) {
  std::unique_ptr<motion::TemporaryFile> file;
  ASSERT_FALSE(motion::SystemFileSystem().CreateTemporaryFor(dir.File("next"), 0666, &file));
  std::string leftover;
  EXPECT_FALSE(file->Discard(&leftover));
}

// A dead run's leftover is a closed file no longer marked for deletion: what
// a kill between unmarking and renaming the finished output leaves. A live
// run's is held open, marked for deletion or, in that instant, not; the
// latter must not be marked by the sweep either, or it would vanish once
// its run closes it after the rename.
TEST(Win32StaleTemporaries, ADeadRunsAreRemovedAndALiveRunsStay) {
  TempDir dir;
  const std::string unmarked = dir.File(motion::HiddenTemporaryName());
  WriteFile(unmarked, "about to be renamed");
  Holder renaming("--open \"" + unmarked + "\"");
  ASSERT_EQ(renaming.line(), "held");
  // Its own temporary sweeps the folder too.
  Holder live("\"" + dir.File("out") + "\"");
  const std::string& liveName = live.line();
  ASSERT_FALSE(liveName.empty());
  ASSERT_TRUE(FileExists(liveName));
  const std::string dead = dir.File(motion::HiddenTemporaryName());
  WriteFile(dead, "left by a dead run");

  MakeTemporaryIn(dir);
  EXPECT_FALSE(FileExists(dead));
  EXPECT_TRUE(FileExists(liveName));
  renaming.Release();
  ASSERT_TRUE(FileExists(unmarked));
  EXPECT_EQ(ReadFile(unmarked), "about to be renamed");

  live.Kill();
  MakeTemporaryIn(dir);
  EXPECT_TRUE(dir.Entries().empty());
}

TEST(Win32StaleTemporaries, OnlyFilesOfOurNamingAreRemoved) {
  TempDir dir;
  const char* lookalikes[] = {".varkinet-foo.tmp",        ".varkinet-ABCDEFGHIJ.tmp", ".varkinet-abcdefghijk.tmp",
                              ".varkinet-abcdefghi.tmp",  "varkinet-abcdefghij.tmp",  ".varkinet-abcdefgh_j.tmp",
                              ".varkinet-abcdefghij.tmp~"};
  for (const char* name : lookalikes) WriteFile(dir.File(name), "not ours");
  const std::string folder = dir.File(".varkinet-folder0000.tmp");
  ASSERT_TRUE(::CreateDirectoryW(motion::Utf8ToWide(folder).c_str(), nullptr));
  const std::string ours = dir.File(motion::HiddenTemporaryName());
  WriteFile(ours, "left by a dead run");

  MakeTemporaryIn(dir);
  EXPECT_FALSE(FileExists(ours));
  for (const char* name : lookalikes) EXPECT_EQ(ReadFile(dir.File(name)), "not ours") << name;
  const DWORD attributes = ::GetFileAttributesW(motion::Utf8ToWide(folder).c_str());
  EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
}

}  // namespace

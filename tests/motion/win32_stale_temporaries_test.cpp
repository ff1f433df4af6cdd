// Hidden temporaries left by dead runs are removed by the next temporary made
// in their folder; a live run's, held open by another process, and anything
// that only looks like ours, stay.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>

#include "motion/file_system.h"
#include "motion/temporary_name.h"
#include "motion/win32_text.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::FileExists;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// The holder program, started with its standard output on a pipe, killed
// at the end of the scope.
class Holder {
 public:
  explicit Holder(const std::string& output) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return;
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdOutput = writeEnd;
    std::wstring commandLine = motion::Utf8ToWide("holder \"" + output + "\"");
    const bool started = ::CreateProcessW(motion::Utf8ToWide(TEMPORARY_HOLDER).c_str(), commandLine.data(), nullptr,
                                          nullptr, TRUE, 0, nullptr, nullptr, &startup, &process_);
    ::CloseHandle(writeEnd);
    char c = 0;
    DWORD got = 0;
    while (started && ::ReadFile(readEnd, &c, 1, &got, nullptr) && got == 1 && c != '\n') name_ += c;
    ::CloseHandle(readEnd);
  }
  ~Holder() { Kill(); }

  // The hidden temporary's full path, or "" if the holder made none.
  const std::string& name() const { return name_; }

  void Kill() {
    if (!process_.hProcess) return;
    ::TerminateProcess(process_.hProcess, 99);
    ::WaitForSingleObject(process_.hProcess, INFINITE);
    ::CloseHandle(process_.hThread);
    ::CloseHandle(process_.hProcess);
    process_ = {};
  }

 private:
  PROCESS_INFORMATION process_{};
  std::string name_;
};

// What the next opening that writes into the folder does first.
void MakeTemporaryIn(const TempDir& dir) {
  std::unique_ptr<motion::TemporaryFile> file;
  ASSERT_FALSE(motion::SystemFileSystem().CreateTemporaryFor(dir.File("next"), &file));
  std::string leftover;
  EXPECT_FALSE(file->Discard(&leftover));
}

// A dead run's leftover is a closed file no longer marked for deletion: what
// a kill between unmarking and renaming the finished output leaves.
TEST(Win32StaleTemporaries, ADeadRunsAreRemovedAndALiveRunsStay) {
  TempDir dir;
  const std::string dead = dir.File(motion::HiddenTemporaryName());
  WriteFile(dead, "left by a dead run");
  Holder live(dir.File("out"));
  ASSERT_FALSE(live.name().empty());
  ASSERT_TRUE(FileExists(live.name()));

  MakeTemporaryIn(dir);
  EXPECT_FALSE(FileExists(dead));
  EXPECT_TRUE(FileExists(live.name()));

  live.Kill();
  MakeTemporaryIn(dir);
  EXPECT_TRUE(dir.Entries().empty());
}

TEST(Win32StaleTemporaries, OnlyFilesOfOurNamingAreRemoved) {
  TempDir dir;
  const char* lookalikes[] = {".varkinet-foo.tmp",        ".varkinet-ABCDEFGHIJ.tmp",  ".varkinet-abcdefghijk.tmp",
                              ".varkinet-abcdefghi.tmp",  "varkinet-abcdefghij.tmp",   ".varkinet-abcdefgh_j.tmp",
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

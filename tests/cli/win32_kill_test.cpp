// varkinet-cli.exe killed (TerminateProcess) at varied moments of a splice of
// a 40 MB database: the system deletes the hidden temporary with the last
// handle, so nothing is left but a complete output or the earlier one.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "motion/win32_text.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/database_builder.h"
#include "tests/support/splice_rule.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::DatabaseBuilder;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Starts varkinet-cli with `args`, its output thrown away.
PROCESS_INFORMATION StartCli(const std::string& args) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE nul = ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = startup.hStdOutput = startup.hStdError = nul;
  std::wstring commandLine = motion::Utf8ToWide("varkinet-cli " + args);
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(motion::Utf8ToWide(VARKINET_CLI).c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                        nullptr, nullptr, &startup, &process))
    ADD_FAILURE() << "CreateProcessW failed: " << ::GetLastError();
  ::CloseHandle(nul);
  return process;
}

TEST(Win32Cli, AKilledSpliceLeavesNothingBehind) {
  TempDir dir;
  // One 40 MB record, then the one replaced: the whole front is copied first.
  DatabaseBuilder builder = DatabaseBuilder().Name("big").LongRecord(2, 5000000).Name("last").ShortRecord();
  const std::string database = builder.Build();
  const auto record = builder.Records()[1];
  const std::string motion = cli_tests::ShortRecordBytes();
  const std::string expected = testing_support::ExpectedSplice(database, record.offset, record.length, motion);
  WriteFile(dir.File("db"), database);
  WriteFile(dir.File("motion"), motion);
  const std::string args = "replace \"" + dir.File("db") + "\" --index 1 \"" + dir.File("motion") + "\"";
  int killedWhileWriting = 0;  // with the temporary there to be cleaned up
  for (DWORD delay : {0, 20, 50, 100, 150, 200, 250, 300, 400}) {
    SCOPED_TRACE("killed after " + std::to_string(delay) + " ms");
    WriteFile(dir.File("db_new"), "earlier");
    PROCESS_INFORMATION process = StartCli(args);
    if (::WaitForSingleObject(process.hProcess, delay) == WAIT_TIMEOUT) {
      killedWhileWriting += dir.Entries().size() == 4;
      ::TerminateProcess(process.hProcess, 99);
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    const std::string output = ReadFile(dir.File("db_new"));
    EXPECT_TRUE(output == "earlier" || output == expected) << "a partial output of " << output.size() << " bytes";
    for (const std::string& name : dir.Entries()) {
      if (name == "db" || name == "db_new" || name == "motion") continue;
      // Only a kill between unmarking and renaming the finished file can
      // leave it, and then whole.
      EXPECT_TRUE(name.starts_with(".varkinet-") && ReadFile(dir.File(name)) == expected) << name << " was left";
      ::DeleteFileW(motion::Utf8ToWide(dir.File(name)).c_str());
    }
  }
  EXPECT_EQ(ReadFile(dir.File("db")), database);
  EXPECT_GT(killedWhileWriting, 0) << "no kill fell while the output was being written";
}

}  // namespace

// A mod folder as Windows holds it: a file in it that is a reparse point (a
// symbolic link) is refused, never followed, however its target looks.
#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "motion/file/win32/text.h"
#include "tests/cli/cli_fixture.h"

namespace {

using cli_tests::Result;
using cli_tests::RunCli;
using testing_support::DatabaseBuilder;
using testing_support::FileExists;
using testing_support::TempDir;
using testing_support::WriteFile;

// Whether `path` is itself a reparse point.
bool IsReparsePoint(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Sets a symbolic link's reparse data on the new file `link`: the way to a
// link where CreateSymbolicLinkW is missing or a stub (Wine 8 returns
// success and makes nothing).
bool SetSymbolicLinkData(const std::wstring& link, const std::wstring& target) {
  HANDLE handle = ::CreateFileW(link.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const std::wstring substitute = L"\\??\\" + target;
  const size_t names = (substitute.size() + target.size()) * sizeof(wchar_t);
  std::vector<unsigned char> buffer(20 + names);
  auto put16 = [&](size_t at, size_t value) {
    buffer[at] = static_cast<unsigned char>(value);
    buffer[at + 1] = static_cast<unsigned char>(value >> 8);
  };
  put16(0, 0x000C);  // IO_REPARSE_TAG_SYMLINK, 0xA000000C
  put16(2, 0xA000);
  put16(4, 12 + names);  // the data after the 8-byte header
  put16(8, 0);           // substitute name: offset, length
  put16(10, substitute.size() * sizeof(wchar_t));
  put16(12, substitute.size() * sizeof(wchar_t));  // print name: offset, length
  put16(14, target.size() * sizeof(wchar_t));
  // Flags 0 at 16: an absolute target. The names follow at 20.
  std::memcpy(buffer.data() + 20, substitute.data(), substitute.size() * sizeof(wchar_t));
  std::memcpy(buffer.data() + 20 + substitute.size() * sizeof(wchar_t), target.data(), target.size() * sizeof(wchar_t));
  DWORD ignored = 0;
  const bool set = ::DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                                     nullptr, 0, &ignored, nullptr);
  ::CloseHandle(handle);
  if (!set) ::DeleteFileW(link.c_str());
  return set;
}

// Replaces `path` with a symbolic link to `target`; returns why it could not, or "".
std::string LinkInPlace(const std::string& path, const std::string& target) {
  std::filesystem::remove(testing_support::PathOf(path));
  const std::wstring link = motion::Utf8ToWide(path), to = motion::Utf8ToWide(target);
  if (::CreateSymbolicLinkW(link.c_str(), to.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
      IsReparsePoint(link))
    return "";
  ::DeleteFileW(link.c_str());
  if (SetSymbolicLinkData(link, to) && IsReparsePoint(link)) return "";
  return "neither CreateSymbolicLinkW nor FSCTL_SET_REPARSE_POINT made a reparse point (Windows error " +
         std::to_string(::GetLastError()) + ")";
}

TEST(Win32Mod, AReparsePointInTheModFolderIsRefused) {
  TempDir scratch, dir;
  const std::string base = dir.File("base.dat"), modded = dir.File("modded.dat"), mod = dir.File("mod");
  const std::string out = dir.File("out.dat");
  WriteFile(base, DatabaseBuilder().Name("Walk").ShortRecord(1).Name("Run").ShortRecord(2).Build());
  WriteFile(modded, DatabaseBuilder().Name("Walk").ShortRecord(1).Name("Run").LongRecord(2, 1).Build());
  ASSERT_EQ(RunCli(scratch, {"diff", base, modded, "--write-mod", mod}).status, 0);
  const std::string record = mod + "\\000001-Run.bin", json = mod + "\\mod.json";
  ASSERT_TRUE(FileExists(record));
  struct Case {
    const char* what;
    std::string path;     // made a link to a copy of itself outside the folder
    std::string outside;  // that copy
  };
  for (const Case& c : std::vector<Case>{{"a record file", record, dir.File("outside.bin")},
                                         {"mod.json", json, dir.File("outside.json")}}) {
    SCOPED_TRACE(c.what);
    const std::string& outside = c.outside;
    std::filesystem::copy_file(testing_support::PathOf(c.path), testing_support::PathOf(outside));
    if (const std::string failure = LinkInPlace(c.path, outside); !failure.empty())
      GTEST_SKIP() << "cannot make a symbolic link here: " << failure;
    const Result result = RunCli(scratch, {"apply", base, mod, "--output", out});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("is a symbolic link"), std::string::npos) << result.err;
    EXPECT_FALSE(FileExists(out));
    std::filesystem::remove(testing_support::PathOf(c.path));
    std::filesystem::copy_file(testing_support::PathOf(outside), testing_support::PathOf(c.path));
  }
  // With the files back in place, the same mod applies.
  const Result applied = RunCli(scratch, {"apply", base, mod, "--output", out});
  EXPECT_EQ(applied.status, 0) << applied.err;
}

}  // namespace

// A mod folder as Windows holds it: a file in it that is a reparse point (a
// symbolic link) is refused, never followed, however its target looks.
#include <windows.h>

#include <gtest/gtest.h>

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

// Replaces `path` with a symbolic link to `target`; returns why it could not, or "".
std::string LinkInPlace(const std::string& path, const std::string& target) {
  std::filesystem::remove(testing_support::PathOf(path));
  const std::wstring link = motion::Utf8ToWide(path), to = motion::Utf8ToWide(target);
  if (::CreateSymbolicLinkW(link.c_str(), to.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) return "";
  return "CreateSymbolicLinkW failed with Windows error " + std::to_string(::GetLastError());
}

TEST(Win32Mod, AReparsePointInTheModFolderIsRefused) {
  TempDir scratch, dir;
  const std::string base = dir.File("base.dat"), modded = dir.File("modded.dat"), mod = dir.File("mod");
  const std::string out = dir.File("out.dat"), outside = dir.File("outside.bin");
  WriteFile(base, DatabaseBuilder().Name("Walk").ShortRecord(1).Name("Run").ShortRecord(2).Build());
  WriteFile(modded, DatabaseBuilder().Name("Walk").ShortRecord(1).Name("Run").LongRecord(2, 1).Build());
  ASSERT_EQ(RunCli(scratch, {"diff", base, modded, "--write-mod", mod}).status, 1);
  const std::string record = mod + "\\000001-Run.bin", json = mod + "\\mod.json";
  ASSERT_TRUE(FileExists(record));
  struct Case {
    const char* what;
    std::string path;  // made a link to a copy of itself outside the folder
  };
  for (const Case& c : std::vector<Case>{{"a record file", record}, {"mod.json", json}}) {
    SCOPED_TRACE(c.what);
    std::filesystem::copy_file(testing_support::PathOf(c.path), testing_support::PathOf(outside),
                               std::filesystem::copy_options::overwrite_existing);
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

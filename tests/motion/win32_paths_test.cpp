// The long-path form that the hidden temporary and the rename are given, so
// that a temporary 24 characters longer than a 259-character output works.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "motion/file/win32/paths.h"
#include "motion/file/win32/text.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(Win32Paths, AFullPathTakesTheLongPathForm) {
  const std::vector<std::pair<std::wstring, std::wstring>> cases = {
      {L"C:\\dir\\db", L"\\\\?\\C:\\dir\\db"},
      {L"C:\\", L"\\\\?\\C:\\"},
      {L"\\\\server\\share\\dir\\db", L"\\\\?\\UNC\\server\\share\\dir\\db"},
      {L"\\\\?\\C:\\dir\\db", L"\\\\?\\C:\\dir\\db"},
      {L"\\\\?\\UNC\\server\\share\\db", L"\\\\?\\UNC\\server\\share\\db"},
      {L"\\\\.\\NUL", L"\\\\.\\NUL"},
      {L"\\??\\C:\\db", L"\\??\\C:\\db"},
      {L"db", L"db"},  // not absolute: nothing to prefix
      {L"", L""},
  };
  for (const auto& [full, expected] : cases)
    EXPECT_EQ(motion::LongPathForm(full), expected) << motion::WideToUtf8(full);
}

// The long-path form is taken literally, so everything Windows would resolve
// in a path must be resolved before it is given.
TEST(Win32Paths, APathIsResolvedBeforeItTakesTheLongPathForm) {
  testing_support::TempDir dir;
  const std::string& folder = dir.path();  // "X:\...", no trailing separator
  ASSERT_EQ(folder.substr(1, 2), ":\\");
  wchar_t previous[MAX_PATH];
  ASSERT_NE(::GetCurrentDirectoryW(MAX_PATH, previous), 0u);
  ASSERT_TRUE(::SetCurrentDirectoryW(motion::Utf8ToWide(folder).c_str()));
  const std::string drive = folder.substr(0, 2);
  const std::string longFolder = "\\\\?\\" + folder;
  const std::string sixHundred(600, 'x');
  struct Case {
    std::string path;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"db", longFolder + "\\db"},
      {"sub/db", longFolder + "\\sub\\db"},
      {"sub\\..\\db", longFolder + "\\db"},
      {drive + "db", longFolder + "\\db"},  // the current folder of its drive
      {drive + "\\dir/sub\\..\\db", "\\\\?\\" + drive + "\\dir\\db"},
      {"\\\\server\\share/dir\\..\\db", "\\\\?\\UNC\\server\\share\\db"},
      {"//server/share/db", "\\\\?\\UNC\\server\\share\\db"},
      {"\\\\?\\" + drive + "\\dir\\db", "\\\\?\\" + drive + "\\dir\\db"},
      {sixHundred + "\\db", longFolder + "\\" + sixHundred + "\\db"},
  };
  for (const Case& c : cases) {
    std::wstring longPath;
    EXPECT_FALSE(motion::LongPathOf(c.path, &longPath)) << c.path;
    EXPECT_EQ(motion::WideToUtf8(longPath), c.expected) << c.path;
  }
  std::wstring unused;
  EXPECT_EQ(motion::LongPathOf("bad \xFF", &unused).value(), ERROR_INVALID_NAME);
  ::SetCurrentDirectoryW(previous);
}

}  // namespace

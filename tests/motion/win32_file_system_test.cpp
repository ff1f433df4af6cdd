// The Windows file layer on the real file system: sharing with other
// programs, Windows paths, the hidden temporary and the rename over the output.
#include <gtest/gtest.h>
#include <windows.h>

#include <iostream>
#include <string>
#include <vector>

#include "motion/error.h"
#include "motion/engine/file_set.h"
#include "motion/engine/opening.h"
#include "motion/engine/splice.h"
#include "motion/file/win32/paths.h"
#include "motion/file/win32/text.h"
#include "tests/support/database_builder.h"
#include "tests/support/error_code.h"
#include "tests/support/splice_rule.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::DatabaseBuilder;
using testing_support::ErrorCodeOf;
using testing_support::ExpectedSplice;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

std::wstring Wide(const std::string& path) {
  std::wstring wide;
  EXPECT_TRUE(motion::Utf8ToWide(path, &wide));
  return wide;
}

// A handle another program would hold, closed at the end of the scope.
class OtherHandle {
 public:
  OtherHandle(const std::string& path, DWORD access, DWORD share)
      : handle_(::CreateFileW(Wide(path).c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~OtherHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

struct Scene {
  TempDir dir;
  DatabaseBuilder builder = DatabaseBuilder().Name("Walk").ShortRecord().Name("Run").LongRecord(2, 1).Tail("tail");
  std::string database = builder.Build();
  motion::FileSet files{motion::SystemFileSystem()};

  Scene() {
    WriteFile(dir.File("db"), database);
    WriteFile(dir.File("motion"), "replacement");
  }
  std::string Expected() const {
    const auto record = builder.Records()[1];
    return ExpectedSplice(database, record.offset, record.length, "replacement");
  }
  int SpliceInto(const std::string& databasePath) {
    return ErrorCodeOf([&] {
      motion::OpenDatabase(files, databasePath, nullptr);
      motion::Splice(files, 1, dir.File("motion"));
    });
  }
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Nothing can change the database while it is read: no timestamp shows every
// change. Readers, such as a viewer, are not blocked.
TEST(Win32Files, WhileTheDatabaseIsOpenNoOtherProgramCanWriteRenameOrDeleteIt) {
  Scene scene;
  motion::OpenDatabase(scene.files, scene.dir.File("db"), nullptr);
  for (DWORD access : {DWORD{GENERIC_WRITE}, DWORD{FILE_APPEND_DATA}, DWORD{DELETE}}) {
    OtherHandle writer(scene.dir.File("db"), access, kShareAll);
    EXPECT_EQ(writer.get(), INVALID_HANDLE_VALUE) << "access " << access;
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << "access " << access;
  }
  OtherHandle viewer(scene.dir.File("db"), GENERIC_READ, kShareAll);
  EXPECT_NE(viewer.get(), INVALID_HANDLE_VALUE) << ::GetLastError();
  motion::Splice(scene.files, 1, scene.dir.File("motion"));
  EXPECT_EQ(ReadFile(scene.dir.File("db_new")), scene.Expected());
  // Closed again: a writer may have it.
  OtherHandle writer(scene.dir.File("db"), GENERIC_WRITE, kShareAll);
  EXPECT_NE(writer.get(), INVALID_HANDLE_VALUE) << ::GetLastError();
}

// A file another program holds open to write, or without sharing it, could
// change while it is read: the opening refuses it and says why.
TEST(Win32Files, AFileAnotherProgramMayWriteIsRefusedAtTheOpening) {
  struct Case {
    const char* what;
    DWORD access;
    DWORD share;
  };
  const Case cases[] = {
      {"an editor that writes and shares everything", GENERIC_READ | GENERIC_WRITE, kShareAll},
      {"a reader that shares nothing", GENERIC_READ, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene scene;
    OtherHandle other(scene.dir.File("db"), c.access, c.share);
    ASSERT_NE(other.get(), INVALID_HANDLE_VALUE);
    const int code = scene.SpliceInto(scene.dir.File("db"));
    EXPECT_EQ(code, motion::kOpenForWritingElsewhere);
    EXPECT_EQ(motion::ErrorMessage(code), "The file is open in another program, which may write to it.");
    EXPECT_EQ(scene.dir.Entries(), (std::vector<std::string>{"db", "motion"}));
  }
}

// The temporary lies hidden beside the output and vanishes when closed.
TEST(Win32Files, TheTemporaryIsHiddenBesideTheOutputUntilClosed) {
  Scene scene;
  motion::OpenDatabase(scene.files, scene.dir.File("db"), nullptr);
  const std::vector<std::string> entries = scene.dir.Entries();
  ASSERT_EQ(entries.size(), 3u);
  const std::string temporary = entries[0];
  EXPECT_EQ(temporary.rfind(".varkinet-", 0), 0u) << temporary;
  EXPECT_EQ(temporary.size(), std::string(".varkinet-XXXXXXXXXX.tmp").size()) << temporary;
  const DWORD attributes = ::GetFileAttributesW(Wide(scene.dir.File(temporary)).c_str());
  EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN)) << attributes;
  scene.files.Close();
  EXPECT_EQ(scene.dir.Entries(), (std::vector<std::string>{"db", "motion"}));
}

TEST(Win32Files, TheKeptOutputIsAnOrdinaryFile) {
  Scene scene;
  ASSERT_EQ(scene.SpliceInto(scene.dir.File("db")), 0);
  const DWORD attributes = ::GetFileAttributesW(Wide(scene.dir.File("db_new")).c_str());
  EXPECT_EQ(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY), 0u) << attributes;
  EXPECT_EQ(scene.dir.Entries(), (std::vector<std::string>{"db", "db_new", "motion"}));
}

// A read-only output is refused with "File access denied." and kept: found
// there at the opening, before any temporary is made, or come there since,
// just before the rename.
TEST(Win32Files, AReadOnlyOutputIsRefusedAndLeftAsItWas) {
  for (bool atTheOpening : {true, false}) {
    SCOPED_TRACE(atTheOpening ? "there at the opening" : "come since the opening");
    Scene scene;
    const auto makeReadOnly = [&] {
      WriteFile(scene.dir.File("db_new"), "earlier");
      ASSERT_TRUE(::SetFileAttributesW(Wide(scene.dir.File("db_new")).c_str(), FILE_ATTRIBUTE_READONLY));
    };
    int code = 0;
    if (atTheOpening) {
      makeReadOnly();
      code = ErrorCodeOf([&] { motion::OpenDatabase(scene.files, scene.dir.File("db"), nullptr); });
      EXPECT_FALSE(scene.files.IsDatabaseOpen());
    } else {
      motion::OpenDatabase(scene.files, scene.dir.File("db"), nullptr);
      makeReadOnly();
      code = ErrorCodeOf([&] { motion::Splice(scene.files, 1, scene.dir.File("motion")); });
    }
    EXPECT_EQ(code, motion::kFileAccessDenied);
    EXPECT_EQ(motion::ErrorMessage(code), "File access denied.");
    EXPECT_EQ(ReadFile(scene.dir.File("db_new")), "earlier");
    scene.files.Close();
    EXPECT_EQ(scene.dir.Entries(), (std::vector<std::string>{"db", "db_new", "motion"}));
    ::SetFileAttributesW(Wide(scene.dir.File("db_new")).c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

// A game reading the earlier output, sharing it for deletion as readers of
// replaceable files do. The rename with POSIX semantics (Windows 10 1607 on)
// replaces it under the reader; the plain rename of older systems and of
// Wine refuses, and then the earlier output must be whole and nothing left.
TEST(Win32Files, AnOutputAReaderHoldsOpenIsReplacedOrRefusedWhole) {
  Scene scene;
  WriteFile(scene.dir.File("db_new"), "earlier");
  OtherHandle game(scene.dir.File("db_new"), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE);
  ASSERT_NE(game.get(), INVALID_HANDLE_VALUE);
  const int code = scene.SpliceInto(scene.dir.File("db"));
  if (code == 0) {
    EXPECT_EQ(ReadFile(scene.dir.File("db_new")), scene.Expected());
  } else {
    std::cout << "This system renames without POSIX semantics: the held output is kept\n";
    EXPECT_EQ(code, motion::kFileAccessDenied);
    EXPECT_EQ(ReadFile(scene.dir.File("db_new")), "earlier");
    scene.files.Close();
    EXPECT_EQ(scene.dir.Entries(), (std::vector<std::string>{"db", "db_new", "motion"}));
  }
}

// The output's folder is found by Windows' rules, whichever form the path has.
TEST(Win32Files, WindowsPathFormsFindTheOutputsFolder) {
  Scene scene;
  std::string slashed = scene.dir.path();
  for (char& c : slashed)
    if (c == '\\') c = '/';
  struct Case {
    const char* what;
    std::string database;
  };
  const std::vector<Case> cases = {
      {"backslashes", scene.dir.path() + "\\db"},
      {"slashes", slashed + "/db"},
      {"mixed", scene.dir.path() + "/db"},
      {"long form", "\\\\?\\" + scene.dir.path() + "\\db"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::DeleteFileW(Wide(scene.dir.File("db_new")).c_str());
    EXPECT_EQ(scene.SpliceInto(c.database), 0);
    EXPECT_EQ(ReadFile(scene.dir.File("db_new")), scene.Expected());
    EXPECT_EQ(scene.dir.Entries(), (std::vector<std::string>{"db", "db_new", "motion"}));
  }
}

TEST(Win32Files, TheOutputsFolderIsFoundByWindowsRules) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"C:\\dir\\db", "C:\\dir\\"},
      {"C:/dir/db", "C:/dir/"},
      {"C:\\dir/sub\\db", "C:\\dir/sub\\"},
      {"C:\\db", "C:\\"},
      {"C:db", "C:"},
      {"c:dir\\db", "c:dir\\"},
      {"\\\\server\\share\\db", "\\\\server\\share\\"},
      {"\\\\server\\share\\dir/db", "\\\\server\\share\\dir/"},
      {"\\\\?\\C:\\dir\\db", "\\\\?\\C:\\dir\\"},
      {"\\db", "\\"},
      {"db", ""},
      {"1:db", ""},  // no drive letter: a name with a colon
  };
  for (const auto& [path, prefix] : cases) EXPECT_EQ(motion::FolderPrefix(path), prefix) << path;
}

TEST(Win32Files, DeviceNamesAreFoundAsWindowsReadsThem) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"NUL", "NUL"},
      {"nul", "NUL"},
      {"Con", "CON"},
      {"CONOUT$", "CONOUT$"},
      {"conin$", "CONIN$"},
      {"COM1", "COM1"},
      {"lpt9", "LPT9"},
      {"aux", "AUX"},
      {"PRN", "PRN"},
      {"nul.txt", "NUL"},
      {"sub\\NUL", "NUL"},
      {"C:\\dir/Nul.tar.gz", "NUL"},
      {"c:nul", "NUL"},
      {"NUL:", "NUL"},
      {"nul  .txt", "NUL"},
      // Files, however close their names come.
      {"null", ""},
      {"nul_x", ""},
      {"x.nul", ""},
      {"COM10", ""},
      {"LPT", ""},
      {"console", ""},
      {"sub\\CONOUT$", ""},
      {"NUL\\db", ""},
      {"", ""},
  };
  for (const auto& [path, device] : cases) EXPECT_EQ(motion::DeviceNameOf(path), device) << path;
}

// "C:db" is db in the current folder of drive C, not in C:\.
TEST(Win32Files, ADriveRelativePathStaysInTheDrivesCurrentFolder) {
  Scene scene;
  const std::string& folder = scene.dir.path();
  ASSERT_EQ(folder[1], ':');
  wchar_t previous[MAX_PATH];
  ASSERT_NE(::GetCurrentDirectoryW(MAX_PATH, previous), 0u);
  ASSERT_TRUE(::SetCurrentDirectoryW(Wide(folder).c_str()));
  const int code = scene.SpliceInto(folder.substr(0, 2) + "db");
  ::SetCurrentDirectoryW(previous);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadFile(scene.dir.File("db_new")), scene.Expected());
  EXPECT_EQ(scene.dir.Entries(), (std::vector<std::string>{"db", "db_new", "motion"}));
}

TEST(Win32Files, NonAsciiPathsWork) {
  Scene scene;
  const std::string folder = scene.dir.File("Bewegung \xC3\xA9\xE2\x82\xAC \xF0\x9F\x98\x80");
  ASSERT_TRUE(::CreateDirectoryW(Wide(folder).c_str(), nullptr));
  WriteFile(folder + "\\d\xC3\xA4tei", scene.database);
  WriteFile(folder + "\\\xE2\x9C\x93", "replacement");
  const int code = ErrorCodeOf([&] {
    motion::OpenDatabase(scene.files, folder + "\\d\xC3\xA4tei", nullptr);
    motion::Splice(scene.files, 1, folder + "\\\xE2\x9C\x93");
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadFile(folder + "\\d\xC3\xA4tei_new"), scene.Expected());
}

// Windows counts a path in UTF-16 units: a character beyond U+FFFF is two.
TEST(Win32Files, PathLengthCountsUtf16Units) {
  std::string g129;
  for (int i = 0; i < 129; ++i) g129 += "\xF0\x9F\x98\x80";                 // U+1F600, a surrogate pair
  EXPECT_EQ(ErrorCodeOf([&] { motion::CheckPathLength(g129 + "a"); }), 0);  // 259 units
  EXPECT_EQ(ErrorCodeOf([&] { motion::CheckPathLength(g129 + "ab"); }), motion::kInvalidFilename);
  EXPECT_EQ(ErrorCodeOf([&] { motion::CheckPathLength(g129 + "\xF0\x9F\x98\x80"); }), motion::kInvalidFilename);
}

TEST(Win32Files, AMissingFolderIsAPathNotFound) {
  Scene scene;
  EXPECT_EQ(scene.SpliceInto(scene.dir.File("missing\\db")), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(scene.SpliceInto(scene.dir.File("db\\db")), ERROR_PATH_NOT_FOUND);  // a file as a folder
}

}  // namespace

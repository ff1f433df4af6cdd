// Bad input as Windows has it: folders, devices, files other programs hold
// to write or without sharing, and a read-only output.
#include <gtest/gtest.h>
#include <windows.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "motion/file/win32/text.h"
#include "tests/faults/bad_input.h"
#include "tests/support/splice_rule.h"
#include "tests/support/temp_dir.h"

namespace {

using faults::kEarlierOutput;
using faults::OpenAndSplice;
using faults::SmallDatabase;
using testing_support::ExpectedSplice;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Two handles stay open across the four refusals, one for each way a file can be in use, and both
// are closed before the folder is examined.
TEST(BadInput, FoldersDevicesAndFilesOthersHoldAreRefused) {
  TempDir dir;
  const std::string bytes = SmallDatabase().Build();
  const std::string database = dir.File("db");
  WriteFile(database, bytes);
  WriteFile(dir.File("good"), "good replacement");
  WriteFile(dir.File("held"), bytes);
  WriteFile(dir.File("written"), bytes);
  ASSERT_TRUE(::CreateDirectoryW(motion::Utf8ToWide(dir.File("folder")).c_str(), nullptr));
  // Another program's handle that shares nothing.
  HANDLE held =
      ::CreateFileW(motion::Utf8ToWide(dir.File("held")).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  // CreateFileW reports failure with this value, not with null. While the handle lives, its share
  // mode of 0 makes other opens for reading or writing fail, even though it only reads itself.
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // One that writes, sharing everything.
  HANDLE written = ::CreateFileW(motion::Utf8ToWide(dir.File("written")).c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                 nullptr);
  // This handle shares everything, so what decides is the share mode of the later open: Windows
  // refuses one that does not allow others to write, because a writer is already there.
  ASSERT_NE(written, INVALID_HANDLE_VALUE);
  const std::string inUse = "The file is open in another program, which may write to it.";
  faults::ExpectRefusedEitherWay(dir.File("folder"), "File access denied.", database, dir.File("good"));
  // NUL is a device name that Windows provides itself, so nothing has to be created for this case.
  faults::ExpectRefusedEitherWay("NUL", "Not a regular file.", database, dir.File("good"));
  faults::ExpectRefusedEitherWay(dir.File("held"), inUse, database, dir.File("good"));
  faults::ExpectRefusedEitherWay(dir.File("written"), inUse, database, dir.File("good"));
  ::CloseHandle(held);
  ::CloseHandle(written);
  EXPECT_EQ(ReadFile(database), bytes);
  // The earlier calls account for db_new, which this body does not write itself. A temporary left
  // by any of the refusals would show up as an extra name.
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"db", "db_new", "folder", "good", "held", "written"}));
}

TEST(BadInput, AReadOnlyOutputIsDeniedAndKept) {
  TempDir dir;
  const std::string database = dir.File("db");
  WriteFile(database, SmallDatabase().Build());
  WriteFile(dir.File("motion"), "r");
  WriteFile(database + "_new", kEarlierOutput);
  // Set only after the file is written, since a read-only file cannot be opened for writing. It is
  // cleared at the end because Windows also refuses to delete a file with this attribute.
  ASSERT_TRUE(::SetFileAttributesW(motion::Utf8ToWide(database + "_new").c_str(), FILE_ATTRIBUTE_READONLY));
  const faults::Outcome outcome = OpenAndSplice(database, 0, dir.File("motion"));
  EXPECT_EQ(outcome.error, "File access denied.");
  EXPECT_EQ(outcome.writes, 0);  // refused when the temporary is made, before anything is built
  EXPECT_EQ(ReadFile(database + "_new"), kEarlierOutput);
  // The three files written above and no more, so the refused attempt left no temporary behind.
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"db", "db_new", "motion"}));
  ::SetFileAttributesW(motion::Utf8ToWide(database + "_new").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Windows forbids newlines in names; spaces and any Unicode are fine.
TEST(BadInput, PathsWithSpacesAndNonAsciiWork) {
  TempDir dir;
  const testing_support::DatabaseBuilder builder = SmallDatabase();
  const std::string bytes = builder.Build();
  const auto record = builder.Records()[2];
  // Walk's record, in Jump's place: a replacement that reads as one whole record.
  const std::string motion =
      bytes.substr(static_cast<size_t>(builder.Records()[0].offset), static_cast<size_t>(builder.Records()[0].length));
  const std::string folder = dir.File("a folder with spaces\\ünïcødé ✓");
  // On Windows a path built straight from a narrow string is read in the system's code page, which
  // could garble these UTF-8 names, so the folder goes through PathOf.
  std::filesystem::create_directories(testing_support::PathOf(folder));
  // The emoji lies beyond the 16-bit range: four bytes in UTF-8 and a pair of wide characters in
  // UTF-16, so a conversion that handled one unit at a time would break it.
  const std::string database = folder + "\\motions 😀.dat";
  const std::string replacement = folder + "\\re place ment";
  WriteFile(database, bytes);
  WriteFile(replacement, motion);

  std::ostringstream out, err;
  motion::FileSystem& system = motion::SystemFileSystem();
  EXPECT_EQ(cli::ListCommand(database, out, err, cli::OutputFormat::kText, system), cli::kExitOk) << err.str();
  EXPECT_EQ(out.str(), "0\tWalk\n1\tRun\n2\tJump\n");
  // Positions count from 0, so 2 is Jump, the third line of the listing, and the same record whose
  // offset and length are used for the expected bytes below.
  EXPECT_EQ(cli::ReplaceCommand(database, {{{.position = 2, .name = {}}, replacement}}, std::nullopt, err, system),
            cli::kExitOk)
      << err.str();
  EXPECT_EQ(ReadFile(database + "_new"), ExpectedSplice(bytes, record.offset, record.length, motion));
}

}  // namespace

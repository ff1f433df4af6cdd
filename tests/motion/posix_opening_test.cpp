// Opening where POSIX's answers differ from Windows'.
#include <gtest/gtest.h>

#include <string>

#include "motion/engine/file_set.h"
#include "motion/engine/opening.h"
#include "tests/support/error_code.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ErrorCodeOf;
using testing_support::TempDir;
using testing_support::WriteFile;

// Both paths fail at the folder, but with different codes: a folder that does not exist reads like
// a missing file, while one that is a plain file makes the name invalid. The plain file must
// therefore exist before the second opening.
TEST(PosixOpening, AMissingFolderIsNotFoundAndAFileAsAFolderAnInvalidName) {
  TempDir dir;
  motion::FileSet files(motion::SystemFileSystem());
  auto open = [&](const std::string& path) { return ErrorCodeOf([&] { motion::OpenDatabase(files, path, nullptr); }); };
  EXPECT_EQ(open(dir.File("missing/db")), motion::kFileNotFound);
  WriteFile(dir.File("plain"), "x");
  EXPECT_EQ(open(dir.File("plain/db")), motion::kInvalidFilename);  // ENOTDIR
}

// A character beyond U+FFFF is one character, as any other.
TEST(PosixOpening, PathLengthCountsAFourByteCharacterOnce) {
  // These are 1036 bytes, and would be 518 units in UTF-16, yet they count as 259 and pass. One
  // more letter makes 260.
  std::string g259;
  for (int i = 0; i < 259; ++i) g259 += "\xF0\x9F\x98\x80";  // U+1F600
  EXPECT_EQ(ErrorCodeOf([&] { motion::CheckPathLength(g259); }), 0);
  EXPECT_EQ(ErrorCodeOf([&] { motion::CheckPathLength(g259 + "a"); }), motion::kInvalidFilename);
}

}  // namespace

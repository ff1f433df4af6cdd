#include <gtest/gtest.h>

#include "motion/error.h"

namespace {

TEST(ErrorText, MessagesFollowTheFullStopRule) {
  struct Case {
    int code;
    const char* message;
  };
  const Case cases[] = {
      {motion::kFileNotFound, "File not found."},
      {motion::kInvalidFilename, "Invalid filename."},
      {motion::kTooManyOpenFiles, "Too many open files."},
      {motion::kFileAccessDenied, "File access denied."},
      {motion::kReadBeyondEnd, "Read beyond end of file."},
      {motion::kDiskFull, "Disk full."},
      {motion::kFileTooLarge, "File too large: motion databases stop short of 2 GiB."},
      {motion::kTemporaryRemovedElsewhere, "Another run removed the temporary file this run was writing."},
      {motion::kMotionChosenTwice, "A motion is chosen more than once."},
      {1005, "I/O error 1005."},
      {motion::kWindowsErrorBase + 123, "Windows error 123."},
      {motion::kWindowsErrorBase + 1000, "I/O error 101000."},
  };
  for (const Case& c : cases) EXPECT_EQ(motion::ErrorMessage(c.code), c.message) << c.code;
}

// A code the file layer reports as the library's own reads as itself on
// every platform, never as the system error of the same number.
TEST(ErrorText, TheLibrarysOwnCodesPassTheFileLayerUnchanged) {
  const std::error_code own = motion::LibraryErrorCode(motion::kTemporaryRemovedElsewhere);
  EXPECT_EQ(motion::ErrorCodeFromSystem(own), motion::kTemporaryRemovedElsewhere);
  EXPECT_NE(motion::ErrorCodeFromSystem({motion::kTemporaryRemovedElsewhere, std::system_category()}),
            motion::kTemporaryRemovedElsewhere);
  EXPECT_EQ(own.message(), "Another run removed the temporary file this run was writing");
}

// The file an error is about travels beside the message, never in it: the
// window's error box shows the message alone. The innermost layer, which
// knows the file, names it; an outer one that rethrows does not rename it.
TEST(ErrorText, TheFileIsNamedBesideTheMessage) {
  try {
    try {
      throw motion::IoError(motion::kReadBeyondEnd).NamingFile("walk.bin");
    } catch (...) {
      motion::RethrowNamingFile("motions.dat");
    }
  } catch (const motion::IoError& e) {
    EXPECT_EQ(e.path(), "walk.bin");
    EXPECT_EQ(motion::ErrorMessage(e), "Read beyond end of file.");
  }
  try {
    try {
      throw motion::IoError(motion::kDiskFull);
    } catch (...) {
      motion::RethrowNamingFile("motions.dat_new");
    }
  } catch (const motion::IoError& e) {
    EXPECT_EQ(e.path(), "motions.dat_new");
  }
}

}  // namespace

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
      {1005, "I/O error 1005."},
      {motion::kWindowsErrorBase + 123, "Windows error 123."},
      {motion::kWindowsErrorBase + 1000, "I/O error 101000."},
  };
  for (const Case& c : cases) EXPECT_EQ(motion::ErrorMessage(c.code), c.message) << c.code;
}

}  // namespace

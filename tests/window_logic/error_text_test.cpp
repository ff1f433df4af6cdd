/*
 * Checks the text that error boxes show for library, window and standard exceptions, and that
 * RunReportingErrors passes such text to its callback when a command throws.
 */
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "motion/error.h"
#include "motion/report/failure.h"
#include "ui/common/error_text.h"

namespace {

// The error box's text, as every window's failure is described.
std::string BoxText(const std::exception& error) {
  return motion::report::DescribeFailure(error, {.form = motion::report::FailureView::kBox});
}

TEST(ErrorBoxText, FollowsTheFullStopRule) {
  EXPECT_EQ(BoxText(motion::IoError(motion::kReadBeyondEnd)), "Read beyond end of file.");
  EXPECT_EQ(BoxText(ui::UnableToInsertLine()), "Unable to insert a line.");
  EXPECT_EQ(BoxText(motion::IoError(1234)), "I/O error 1234.");
  // A Windows number of the library's range, as a socket chosen as a replacement gives.
  EXPECT_EQ(BoxText(motion::IoError(motion::kWindowsErrorBase + 433)), "Windows error 433.");
  // 'k' (0x6B) sorts after '.' (0x2E), so a full stop is added; a text that already ends in one
  // gets no second.
  EXPECT_EQ(BoxText(std::runtime_error("out of luck")), "out of luck.");
  EXPECT_EQ(BoxText(std::runtime_error("stopped.")), "stopped.");
  EXPECT_EQ(BoxText(std::runtime_error("stop!")), "stop!");  // '!' sorts before '.'
  EXPECT_EQ(BoxText(std::runtime_error("")), "");
}

TEST(ErrorBoxText, NamesALeftoverTemporary) {
  // The path given with the error adds a sentence of its own after "Disk full.", so the full stop
  // rule applies to the first part too.
  EXPECT_EQ(BoxText(motion::IoError(motion::kDiskFull, "/d/.varkinet-1.tmp")),
            "Disk full. The temporary file /d/.varkinet-1.tmp could not be removed.");
}

TEST(RunReportingErrors, ShowsTheErrorOfAFailedCommandOnly) {
  std::vector<std::string> shown;
  auto show = [&](const std::string& text) { shown.push_back(text); };
  EXPECT_TRUE(ui::RunReportingErrors([] {}, show));
  EXPECT_TRUE(shown.empty());
  EXPECT_FALSE(ui::RunReportingErrors([] { throw motion::IoError(motion::kFileNotFound); }, show));
  EXPECT_FALSE(ui::RunReportingErrors([] { throw std::bad_alloc(); }, show));
  // Two entries show that the successful command reported nothing. The text of bad_alloc differs
  // between standard libraries, so the expected string is built from what().
  EXPECT_EQ(shown, (std::vector<std::string>{"File not found.", std::string(std::bad_alloc().what()) + "."}));
}

}  // namespace

#include "motion/report/failure.h"

#include <gtest/gtest.h>

#include <map>
#include <new>
#include <stdexcept>
#include <string>

#include "motion/error.h"

namespace {

using motion::report::DescribeFailure;
using motion::report::FailureView;

// The page's numbered folders, and one folder a front shows by a name.
const std::map<std::string, std::string> kNames{{"db/0", ""}, {"mods/1", ""}, {"mods/12", ""}, {"in/3", "picked"}};
const FailureView kPage{.form = FailureView::kLine, .names = &kNames};

TEST(ShownPath, NamesAPathUnderAKeyAsTheUserKnowsIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"db/0/motions.dat", "motions.dat"},
      {"db/0/motions.dat_new", "motions.dat_new"},  // an output the front never handed in
      {"mods/12/jump/mod.json", "jump/mod.json"},   // the longer key, not "mods/1"
      {"mods/1/jump/mod.json", "jump/mod.json"},
      {"in/3/run.bin", "picked/run.bin"},
      {"in/3", "picked"},
      {"mods/123/x", "mods/123/x"},  // under no key: as it is
      {"my-mods/1/x", "my-mods/1/x"},
      {"db/01/a", "db/01/a"},
  };
  for (const auto& [path, shown] : cases) EXPECT_EQ(motion::report::ShownPath(path, kPage), shown) << path;
  EXPECT_EQ(motion::report::ShownPath("db/0/a", FailureView{}), "db/0/a");
}

TEST(DescribeFailure, ALineNamesTheFileAndEverythingItLeftAsTheUserKnowsThem) {
  EXPECT_EQ(DescribeFailure(motion::IoError(motion::kFileNotFound).NamingFile("db/0/a.dat"), kPage),
            "a.dat: File not found.");
  motion::IoError full(motion::kDiskFull, "db/0/.varkinet-1.tmp", true);
  full.NamingFile("db/0/a.dat_new");
  EXPECT_EQ(DescribeFailure(full, kPage),
            "a.dat_new: Disk full. The temporary file .varkinet-1.tmp could not be removed. The output is incomplete.");
  // The mod layer writes its folder into its text.
  EXPECT_EQ(DescribeFailure(motion::Error(motion::kModUnusable, "mods/12/bad/mod.json: motions[0]: \"mods/1\""), kPage),
            "bad/mod.json: motions[0]: \"\"");
  EXPECT_EQ(DescribeFailure(std::runtime_error("my-mods/1/x and mods/123/x stay"), kPage),
            "my-mods/1/x and mods/123/x stay");
  EXPECT_EQ(DescribeFailure(std::runtime_error("in/3/run.bin: short"), kPage), "picked/run.bin: short");
  EXPECT_EQ(DescribeFailure(std::bad_alloc(), kPage), "Out of memory.");
  // Without names, as the command line has it, the text is left alone.
  EXPECT_EQ(DescribeFailure(std::runtime_error("db/0/a: no"), FailureView{}), "db/0/a: no");
}

TEST(DescribeFailure, ABoxSaysTheMessageAloneWithItsFullStop) {
  const FailureView box{.form = FailureView::kBox};
  EXPECT_EQ(DescribeFailure(motion::IoError(motion::kFileNotFound).NamingFile("/d/a.dat"), box), "File not found.");
  EXPECT_EQ(DescribeFailure(motion::Error(motion::kModUnusable, "mods/1/x: bad"), box), "mods/1/x: bad.");
}

TEST(Guard, HandsOnTheTextOfAFailureAndLetsAnythingElseThrough) {
  const auto failed = [](const std::string& text) { return text; };
  EXPECT_EQ(motion::report::Guard([] { return std::string("done"); }, kPage, failed), "done");
  const auto reads = []() -> std::string { throw motion::IoError(motion::kReadBeyondEnd); };
  EXPECT_EQ(motion::report::Guard(reads, kPage, failed), "Read beyond end of file.");
  // A stop that is no failure (not a standard exception) is not described.
  EXPECT_THROW(motion::report::Guard([]() -> std::string { throw 7; }, kPage, failed), int);
}

}  // namespace

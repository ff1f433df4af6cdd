// The splice as a transaction: what is undone when it ends without a commit,
// and that the error raised after undoing names what the undoing left.
// Temporaries are named here, so that the test can see which one is which.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "motion/engine/opening.h"
#include "motion/engine/splice.h"
#include "motion/engine/splice_transaction.h"
#include "motion/error.h"
#include "tests/faults/fault_injecting_file_system.h"
#include "tests/faults/system_errors.h"
#include "tests/support/database_builder.h"
#include "tests/support/hidden_temporaries.h"
#include "tests/support/splice_rule.h"
#include "tests/support/temp_dir.h"

namespace {

using faults::FaultInjectingFileSystem;
using testing_support::DatabaseBuilder;
using testing_support::ExpectedSplice;
using testing_support::HiddenTemporariesIn;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

class SpliceTransactionTest : public testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir_.File("db"), database_);
    WriteFile(dir_.File("db_new"), "earlier result");
    WriteFile(dir_.File("r"), "replacement");
    motion::OpenDatabase(files_, dir_.File("db"), nullptr);
    temporaries_ = HiddenTemporariesIn(dir_.path());
    ASSERT_EQ(temporaries_.size(), 1u);
    files_.OpenReplacements({dir_.File("r")});
  }

  // Puts bytes into the temporary, as the writer would.
  void WritePart(motion::SpliceTransaction& transaction) {
    transaction.OutputStarted();
    files_.output().WriteExactAt("partial", 7, 0);
  }

  // The file set is as the opening left it: open, no replacement, an empty
  // temporary; the earlier output and nothing else is beside it.
  void ExpectOpeningKept() {
    EXPECT_TRUE(files_.IsDatabaseOpen());
    EXPECT_TRUE(files_.replacements().empty());
    EXPECT_TRUE(files_.output().IsEmpty());
    EXPECT_EQ(ReadFile(dir_.File("db_new")), "earlier result");
  }

  // The splice can be run again and commits the right bytes.
  void ExpectRetryWorks() {
    motion::Splice(files_, 1, dir_.File("r"));
    const auto record = builder_.Records()[1];
    EXPECT_EQ(ReadFile(dir_.File("db_new")), ExpectedSplice(database_, record.offset, record.length, "replacement"));
    EXPECT_TRUE(HiddenTemporariesIn(dir_.path()).empty());
  }

  TempDir dir_;
  const DatabaseBuilder builder_ = DatabaseBuilder().Name("A").ShortRecord().Name("B").LongRecord(3, 2).Tail("t");
  const std::string database_ = builder_.Build();
  FaultInjectingFileSystem system_{{.namedTemporaries = true}};
  motion::FileSet files_{system_};
  std::vector<std::string> temporaries_;  // the opening's
};

TEST_F(SpliceTransactionTest, EndingAfterWritingDiscardsTheTemporaryAndKeepsTheEarlierOutput) {
  {
    motion::SpliceTransaction transaction(files_);
    WritePart(transaction);
    EXPECT_EQ(transaction.state(), motion::SpliceState::kOutputStarted);
  }
  ExpectOpeningKept();
  // A fresh temporary took the written one's place.
  const std::vector<std::string> now = HiddenTemporariesIn(dir_.path());
  ASSERT_EQ(now.size(), 1u);
  // Empty, as ExpectOpeningKept saw through the file set: Windows lets no
  // one else open a hidden temporary to look.
  EXPECT_NE(now, temporaries_);
  ExpectRetryWorks();
}

TEST_F(SpliceTransactionTest, EndingBeforeAnyByteIsWrittenKeepsTheSameTemporary) {
  {
    motion::SpliceTransaction transaction(files_);
    EXPECT_EQ(transaction.state(), motion::SpliceState::kOpened);
  }
  ExpectOpeningKept();
  EXPECT_EQ(HiddenTemporariesIn(dir_.path()), temporaries_);
  ExpectRetryWorks();
}

TEST_F(SpliceTransactionTest, AFailedStepIsRaisedOnceUndoneWithTheTemporaryItLeft) {
  // Raised by a step: a library error of a code that is no IoError's, and
  // one from outside the library. Each must come out with the temporary
  // that could not be removed named in it, whatever its type.
  if (!faults::RemovalCanFail()) GTEST_SKIP() << "The system removes the temporary itself when it is closed";
  struct Case {
    const char* what;
    std::function<void()> raise;
    int code;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"a library error", [] { throw motion::Error(motion::kSpliceRefused, "refused"); }, motion::kSpliceRefused,
       "refused"},
      {"a standard exception", [] { throw std::runtime_error("out of luck"); }, motion::kInternalError, "out of luck"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!files_.IsDatabaseOpen()) motion::OpenDatabase(files_, dir_.File("db"), nullptr);
    if (files_.replacements().empty()) files_.OpenReplacements({dir_.File("r")});
    const std::vector<std::string> before = HiddenTemporariesIn(dir_.path());
    ASSERT_EQ(before.size(), 1u);
    system_.FailRemovals(EACCES);
    try {
      motion::SpliceTransaction transaction(files_);
      transaction.Run([&] {
        WritePart(transaction);
        c.raise();
      });
      ADD_FAILURE() << "nothing raised";
    } catch (const motion::Error& e) {
      EXPECT_EQ(e.code(), c.code);
      EXPECT_EQ(e.leftover(), dir_.File(before[0]));
      EXPECT_EQ(std::string(e.what()), c.text + motion::LeftoverSentence(e.leftover()));
    }
    system_.FailRemovals(0);
    // The stuck temporary closes the file set: nothing can be retried on it.
    EXPECT_FALSE(files_.IsDatabaseOpen());
    EXPECT_EQ(ReadFile(dir_.File(before[0])), "partial");
    EXPECT_EQ(ReadFile(dir_.File("db_new")), "earlier result");
    std::filesystem::remove(testing_support::PathOf(dir_.File(before[0])));
  }
}

TEST_F(SpliceTransactionTest, AnIoErrorKeepsItsTypeCodeAndFileAndTheOpening) {
  try {
    motion::SpliceTransaction transaction(files_);
    transaction.Run([&] {
      WritePart(transaction);
      throw motion::IoError(motion::kDiskFull).NamingFile("somewhere");
    });
    ADD_FAILURE() << "nothing raised";
  } catch (const motion::IoError& e) {
    EXPECT_EQ(e.code(), motion::kDiskFull);
    EXPECT_EQ(e.path(), "somewhere");
    EXPECT_EQ(e.leftover(), "");
  }
  ExpectOpeningKept();
  ExpectRetryWorks();
}

}  // namespace

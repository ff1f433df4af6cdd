// Another program changing the database while a splice reads it: the splice
// must notice before the output takes its name, rather than commit a mix of
// two files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "motion/error.h"
#include "motion/opening.h"
#include "motion/splice.h"
#include "tests/faults/fault_injecting_file_system.h"
#include "tests/support/database_builder.h"
#include "tests/support/splice_rule.h"
#include "tests/support/temp_dir.h"

namespace {

using faults::FaultInjectingFileSystem;
using testing_support::DatabaseBuilder;
using testing_support::ExpectedSplice;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

void Overwrite(const std::string& path, const std::string& bytes, int64_t offset) {
  int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

TEST(ChangedDatabase, IsNoticedBeforeTheCommitAndAFreshOpeningWorks) {
  const DatabaseBuilder builder =
      DatabaseBuilder().Name("A").ShortRecord().Name("B").LongRecord(3, 2).Name("C").ShortRecord().Tail("tail");
  const std::string original = builder.Build();
  std::string rewritten = original;
  rewritten.replace(rewritten.size() - 8, 4, "XXXX");
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> change;
    std::string after;  // what the database holds then
  };
  const std::vector<Case> cases = {
      {"four bytes near the end rewritten in place",
       [](const std::string& path) { Overwrite(path, "XXXX", static_cast<int64_t>(std::filesystem::file_size(path)) - 8); },
       rewritten},
      {"another file renamed over it",
       [&](const std::string& path) {
         WriteFile(path + ".next", original);
         std::filesystem::rename(path + ".next", path);
       },
       original},
      {"cut shorter", [](const std::string& path) { std::filesystem::resize_file(path, std::filesystem::file_size(path) - 2); },
       original.substr(0, original.size() - 2)},
  };
  // The change lands at each of these operations of the splice.
  for (const char* when : {"read", "copy", "sync"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", at the first " + when);
      TempDir dir;
      const std::string database = dir.File("db");
      WriteFile(database, original);
      WriteFile(database + "_new", "earlier result");
      WriteFile(dir.File("motion"), "replacement");
      FaultInjectingFileSystem system;
      motion::FileSet files(system);
      motion::OpenDatabase(files, database, nullptr);
      bool changed = false;
      system.OnOperation([&](int64_t) {
        if (changed || system.journal().back() != when) return;
        changed = true;
        // Timestamps may be as coarse as a clock tick: let one pass, as it
        // would between another program's opening and its write.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        c.change(database);
      });
      try {
        motion::Splice(files, 1, dir.File("motion"));
        ADD_FAILURE() << "the splice committed";
      } catch (const motion::IoError& e) {
        EXPECT_EQ(motion::ErrorMessage(e), "The database changed while it was being read.");
      }
      system.OnOperation(nullptr);
      EXPECT_TRUE(changed);
      EXPECT_FALSE(files.IsDatabaseOpen());
      EXPECT_EQ(ReadFile(database + "_new"), "earlier result");
      EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"db", "db_new", "motion"}));
      EXPECT_EQ(ReadFile(database), c.after);

      motion::OpenDatabase(files, database, nullptr);
      motion::Splice(files, 1, dir.File("motion"));
      const auto record = builder.Records()[1];
      EXPECT_EQ(ReadFile(database + "_new"), ExpectedSplice(c.after, record.offset, record.length, "replacement"));
      if (HasFailure()) return;
    }
  }
}

}  // namespace

// Another program changing the database while a splice reads it: the splice
// must notice before the output takes its name, rather than commit a mix of
// two files.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "motion/error.h"
#include "motion/engine/opening.h"
#include "motion/engine/splice.h"
#include "tests/faults/fault_injecting_file_system.h"
#include "tests/support/database_builder.h"
#include "tests/support/splice_rule.h"
#include "tests/support/temp_dir.h"

namespace {

using faults::FaultInjectingFileSystem;
using testing_support::DatabaseBuilder;
using testing_support::ExpectedSplice;
using testing_support::PathOf;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Whether the write went through: Windows refuses a writer while the file is
// open for reading.
bool Overwrite(const std::string& path, const std::string& bytes, int64_t offset) {
  std::fstream file(testing_support::PathOf(path), std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(offset);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file.flush());
}

TEST(ChangedDatabase, IsNoticedBeforeTheCommitAndAFreshOpeningWorks) {
  const DatabaseBuilder builder =
      DatabaseBuilder().Name("A").ShortRecord().Name("B").LongRecord(3, 2).Name("C").ShortRecord().Tail("tail");
  const std::string original = builder.Build();
  std::string rewritten = original;
  rewritten.replace(rewritten.size() - 8, 4, "XXXX");
  struct Case {
    const char* what;
    // Makes the change; false where the system does not allow it.
    std::function<bool(const std::string& path)> change;
    std::string after;  // what the database holds then
  };
  const std::vector<Case> cases = {
      {"four bytes near the end rewritten in place",
       [](const std::string& path) {
         return Overwrite(path, "XXXX", static_cast<int64_t>(std::filesystem::file_size(path)) - 8);
       },
       rewritten},
      {"another file renamed over it",
       [&](const std::string& path) {
         // Windows refuses while the splice holds the database, which
         // it shares with readers only.
         WriteFile(path + ".next", original);
         std::error_code refused;
         std::filesystem::rename(PathOf(path + ".next"), PathOf(path), refused);
         if (refused) std::filesystem::remove(PathOf(path + ".next"));
         return !refused;
       },
       original},
      {"cut shorter",
       [](const std::string& path) {
         std::error_code refused;
         std::filesystem::resize_file(PathOf(path), std::filesystem::file_size(PathOf(path)) - 2, refused);
         return !refused;
       },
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
      bool tried = false;
      bool changed = false;
      system.OnOperation([&](int64_t) {
        if (tried || system.journal().back() != when) return;
        tried = true;
        // Timestamps may be as coarse as a clock tick: let one pass, as it
        // would between another program's opening and its write.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        changed = c.change(database);
      });
      try {
        motion::Splice(files, 1, dir.File("motion"));
        system.OnOperation(nullptr);
        ASSERT_TRUE(tried);
        if (!changed) {
          std::cout << "Refused on this system (" << c.what << "): the splice of the unchanged database stands\n";
          const auto record = builder.Records()[1];
          EXPECT_EQ(ReadFile(database + "_new"), ExpectedSplice(original, record.offset, record.length, "replacement"));
          continue;
        }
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

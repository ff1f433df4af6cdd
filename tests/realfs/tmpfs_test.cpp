// A full disk on a real tmpfs of 1 MiB: the splice, or the opening before it,
// runs out of space. The database and an earlier output stay as they were,
// and nothing else is left in the folder.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "motion/error.h"
#include "motion/engine/opening.h"
#include "motion/engine/splice.h"
#include "tests/realfs/realfs_fixture.h"
#include "tests/support/database_builder.h"
#include "tests/support/error_code.h"
#include "tests/support/splice_rule.h"

namespace realfs {
namespace {

using testing_support::DatabaseBuilder;
using testing_support::ErrorCodeOf;
using testing_support::ExpectedSplice;
using testing_support::ReadFile;
using testing_support::WriteFile;

// Every output here is DB_new in the mounted folder.
const char* const kDiskFull = ": Disk full.\n";
const std::string kEarlierOutput = "an earlier output, to be kept";

class Tmpfs : public RealFsTest {
 protected:
  void Mount(const std::string& options) {
    dir_ = Folder("tmpfs");
    REALFS_MOUNT_OR_SKIP(mounts_.Mount({"mount", "-t", "tmpfs", "-o", options, "tmpfs", dir_}, dir_));
  }
  std::string File(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;
};

TEST_F(Tmpfs, ASpliceThatDoesNotFitIsDiskFullAndChangesNothing) {
  Mount("size=1m");
  if (IsSkipped() || HasFatalFailure()) return;
  const DatabaseBuilder large = DatabaseBuilder().MixedRecords(2000, 7, 3, 20).Tail("tail");  // about 300 KB
  const DatabaseBuilder small = DatabaseBuilder().MixedRecords(40, 7, 3, 20).Tail("tail");
  struct Case {
    const char* what;
    const DatabaseBuilder& database;
    size_t record;
    size_t replacementSize;
    long long bytesFree;
  };
  const Case cases[] = {
      {"the copy of the database does not fit", large, 0, 10, 64 * 1024},
      {"the replacement does not fit", small, 39, 400 * 1024, 256 * 1024},
      {"not one block is free", small, 3, 1, 0},
  };
  // The replacement lies outside the tmpfs so that it takes none of its space.
  const std::string replacementPath = root_.File("replacement");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : Entries(dir_)) std::filesystem::remove(File(name));
    const std::string database = c.database.Build();
    WriteFile(File("db"), database);
    WriteFile(File("db_new"), kEarlierOutput);
    WriteFile(replacementPath, std::string(c.replacementSize, 'R'));
    FillLeaving(File("filler"), c.bytesFree);
    ASSERT_EQ(FreeBytes(dir_), c.bytesFree);

    auto r = RunCli({"replace", "--force", File("db"), "--index", std::to_string(c.record), replacementPath});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "varkinet-cli: " + File("db_new") + kDiskFull);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFile(File("db")), database);
    EXPECT_EQ(ReadFile(File("db_new")), kEarlierOutput);
    EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"db", "db_new", "filler"}));
    EXPECT_EQ(FreeBytes(dir_), c.bytesFree) << "space still held by the failed output";
  }
}

// With no block free, the opening still succeeds on tmpfs (an anonymous
// temporary takes an inode, not a block) and the splice right after it is the
// step that fails. It leaves the opening in place, so that once space is
// freed the same splice completes.
TEST_F(Tmpfs, WhenNoBlockIsLeftAtTheOpeningTheSpliceFailsAndARetryCompletes) {
  Mount("size=1m");
  if (IsSkipped() || HasFatalFailure()) return;
  DatabaseBuilder builder = DatabaseBuilder().MixedRecords(300, 5, 2, 10).Tail("tail");
  const std::string database = builder.Build();
  WriteFile(File("db"), database);
  WriteFile(File("db_new"), kEarlierOutput);
  WriteFile(root_.File("replacement"), "replacement bytes");
  FillLeaving(File("filler"), 0);
  ASSERT_EQ(FreeBytes(dir_), 0);

  auto r = RunCli({"replace", "--force", File("db"), "--index", "7", root_.File("replacement")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "varkinet-cli: " + File("db_new") + kDiskFull);
  EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"db", "db_new", "filler"}));

  motion::FileSet files(motion::SystemFileSystem());
  motion::OpenDatabase(files, File("db"), {});
  ASSERT_TRUE(files.IsDatabaseOpen());
  EXPECT_EQ(ErrorCodeOf([&] { motion::Splice(files, 7, root_.File("replacement")); }), motion::kDiskFull);
  EXPECT_TRUE(files.IsDatabaseOpen());
  EXPECT_EQ(ReadFile(File("db_new")), kEarlierOutput);
  EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"db", "db_new", "filler"}));

  std::filesystem::remove(File("filler"));
  motion::Splice(files, 7, root_.File("replacement"));
  auto record = builder.Records()[7];
  EXPECT_EQ(ReadFile(File("db_new")), ExpectedSplice(database, record.offset, record.length, "replacement bytes"));
  EXPECT_EQ(ReadFile(File("db")), database);
  EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"db", "db_new"}));
}

// When not even an inode is left, creating the output's temporary at the
// opening is what fails: no database is open afterwards and nothing is made.
TEST_F(Tmpfs, WhenNoInodeIsLeftTheOpeningItselfIsDiskFull) {
  Mount("size=1m,nr_inodes=8");
  if (IsSkipped() || HasFatalFailure()) return;
  const std::string database = DatabaseBuilder().MixedRecords(20, 5, 2, 1).Build();
  WriteFile(File("db"), database);
  WriteFile(File("db_new"), kEarlierOutput);
  WriteFile(root_.File("replacement"), "replacement bytes");
  std::vector<std::string> expected = {"db", "db_new"};
  for (int i = 0;; ++i) {
    const std::string name = "inode" + std::to_string(i);
    int fd = ::open(File(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      ASSERT_EQ(errno, ENOSPC) << name;
      break;
    }
    ::close(fd);
    expected.push_back(name);
  }
  std::sort(expected.begin(), expected.end());
  ASSERT_GT(FreeBytes(dir_), 512 * 1024) << "blocks are left: only the inodes ran out";

  auto r = RunCli({"replace", "--force", File("db"), "--index", "0", root_.File("replacement")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "varkinet-cli: " + File("db_new") + kDiskFull);

  motion::FileSet files(motion::SystemFileSystem());
  EXPECT_EQ(ErrorCodeOf([&] { motion::OpenDatabase(files, File("db"), {}); }), motion::kDiskFull);
  EXPECT_FALSE(files.IsDatabaseOpen());

  EXPECT_EQ(ReadFile(File("db")), database);
  EXPECT_EQ(ReadFile(File("db_new")), kEarlierOutput);
  EXPECT_EQ(Entries(dir_), expected);
}

}  // namespace
}  // namespace realfs

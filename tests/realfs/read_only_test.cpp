// A read-only bind mount: reading works as anywhere else; replacing fails at
// once, with one line, and writes nothing.
#include <sys/statvfs.h>

#include <string>
#include <vector>

#include "tests/realfs/realfs_fixture.h"
#include "tests/support/database_builder.h"

namespace realfs {
namespace {

using testing_support::DatabaseBuilder;
using testing_support::ReadFile;
using testing_support::WriteFile;

// A folder seen twice: source_ stays writable, and dir_ shows the same files read-only. Tests run
// the program on dir_ and check through source_ what is really there.
class ReadOnlyMount : public RealFsTest {
 protected:
  void SetUp() override {
    source_ = Folder("source");
    dir_ = Folder("read-only");
    database_ =
        DatabaseBuilder().IndexEntries(2).Name("Walk").ShortRecord(3).Name("Run").LongRecord(2, 1).Tail("t").Build();
    // The files go in before the mounts, through the writable side.
    WriteFile(source_ + "/db", database_);
    WriteFile(source_ + "/db_new", "an earlier output, to be kept");
    WriteFile(source_ + "/motion", "replacement bytes");
    REALFS_MOUNT_OR_SKIP(mounts_.Mount({"mount", "--bind", source_, dir_}, dir_));
    // The bind option limits the remount to this one mount point; without it the file system
    // beneath, and source_ with it, would be the one asked to turn read-only.
    REALFS_MOUNT_OR_SKIP(mounts_.RunTool({"mount", "-o", "remount,ro,bind", dir_}));
    struct statvfs info {};
    ASSERT_EQ(::statvfs(dir_.c_str(), &info), 0);
    ASSERT_TRUE(info.f_flag & ST_RDONLY) << dir_ << " is still writable";
  }

  std::string source_, dir_, database_;
};

TEST_F(ReadOnlyMount, ListAndInspectWork) {
  auto list = RunCli({"list", dir_ + "/db"});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(list.out, "0\tWalk\n1\tRun\n");
  EXPECT_EQ(list.err, "");

  // The layout as read from a writable folder, where inspect is tested in full.
  auto writable = RunCli({"inspect", source_ + "/db"});
  ASSERT_EQ(writable.status, 0) << writable.err;
  auto r = RunCli({"inspect", dir_ + "/db"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, writable.out);
  // Equal outputs alone would also pass if both lacked the records, so one known line is looked
  // for.
  EXPECT_NE(r.out.find("1\tRun\t"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
}

TEST_F(ReadOnlyMount, ReplaceFailsWithOneLineAndWritesNothing) {
  const std::vector<std::string> before = Entries(source_);
  // Record 0 is the short one and record 1 the long one; both must fail alike.
  for (const char* index : {"0", "1"}) {
    auto r = RunCli({"replace", "--force", dir_ + "/db", "--index", index, dir_ + "/motion"});
    EXPECT_EQ(r.status, 1) << index;
    // The path named is the output beside the database, not the database itself, and the exact
    // match rules out a second line.
    EXPECT_EQ(r.err, "varkinet-cli: " + dir_ + "/db_new: File access denied.\n");
    EXPECT_EQ(r.out, "");
  }
  // Entries compares names only, which would show a leftover temporary; the two reads after it
  // check the contents.
  EXPECT_EQ(Entries(source_), before);
  EXPECT_EQ(ReadFile(source_ + "/db"), database_);
  EXPECT_EQ(ReadFile(source_ + "/db_new"), "an earlier output, to be kept");
}

}  // namespace
}  // namespace realfs

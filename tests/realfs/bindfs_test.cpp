// bindfs, a FUSE file system without anonymous temporaries: the output is
// built under a named hidden temporary instead, and whatever happens that
// name is gone afterwards.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tests/realfs/realfs_fixture.h"
#include "tests/support/database_builder.h"
#include "tests/support/splice_rule.h"

namespace realfs {
namespace {

using testing_support::DatabaseBuilder;
using testing_support::ExpectedSplice;
using testing_support::ReadFile;
using testing_support::WriteFile;

const std::string kEarlierOutput = "an earlier output, to be kept";

// bindfs over a small tmpfs, so that the disk can be filled from beneath.
class Bindfs : public RealFsTest {
 protected:
  void SetUp() override {
    backing_ = Folder("backing");
    dir_ = Folder("bindfs");
    REALFS_MOUNT_OR_SKIP(mounts_.Mount({"mount", "-t", "tmpfs", "-o", "size=8m", "tmpfs", backing_}, backing_));
    REALFS_MOUNT_OR_SKIP(mounts_.Mount({"bindfs", backing_, dir_}, dir_));
    // Without this the tests below would not reach the fallback at all.
    int fd = ::open(dir_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    ASSERT_LT(fd, 0) << "bindfs now makes anonymous temporaries";
    ASSERT_EQ(errno, EOPNOTSUPP) << std::strerror(errno);
  }
  std::string File(const std::string& name) const { return dir_ + "/" + name; }

  std::string backing_, dir_;
};

TEST_F(Bindfs, OutputIsByteExactAndNoTemporaryIsLeft) {
  // About 800 KB: more than one FUSE request's worth on every copy.
  DatabaseBuilder builder = DatabaseBuilder().IndexEntries(3).MixedRecords(4000, 6, 4, 40).Tail("end of file");
  const std::string database = builder.Build();
  const size_t last = builder.Records().size() - 1;
  struct Case {
    size_t record;
    std::string replacement;
  };
  const Case cases[] = {
      {0, std::string(300 * 1024, 'G')},
      {0, "shrunk"},
      {last, std::string(5000, 'L')},
      {last / 2, ""},
  };
  WriteFile(File("db"), database);
  for (const Case& c : cases) {
    SCOPED_TRACE("record " + std::to_string(c.record) + ", " + std::to_string(c.replacement.size()) + " bytes");
    WriteFile(File("db_new"), kEarlierOutput);
    WriteFile(File("motion"), c.replacement);
    auto r = RunCli({"replace", "--force", File("db"), "--index", std::to_string(c.record), File("motion")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    auto record = builder.Records()[c.record];
    EXPECT_EQ(ReadFile(File("db_new")), ExpectedSplice(database, record.offset, record.length, c.replacement));
    EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"db", "db_new", "motion"}));
  }
  EXPECT_EQ(ReadFile(File("db")), database);
}

TEST_F(Bindfs, AFailedReplaceLeavesNoTemporary) {
  const std::string database = DatabaseBuilder().MixedRecords(8000, 6, 4, 40).Build();  // about 1.5 MB
  WriteFile(File("db"), database);
  WriteFile(File("db_new"), kEarlierOutput);
  WriteFile(root_.File("motion"), "replacement bytes");

  // The temporary exists from the opening on; the replacement is looked for after it.
  auto r = RunCli({"replace", "--force", File("db"), "--index", "0", File("missing")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "varkinet-cli: " + File("missing") + ": File not found.\n");
  EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"db", "db_new"}));

  // The copy of the database runs out of space half-way.
  FillLeaving(backing_ + "/filler", 1024 * 1024);
  r = RunCli({"replace", "--force", File("db"), "--index", "0", root_.File("motion")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "varkinet-cli: " + File("db_new") + ": Disk full.\n");
  EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"db", "db_new", "filler"}));
  EXPECT_EQ(FreeBytes(backing_), 1024 * 1024) << "space still held by the failed output";

  EXPECT_EQ(ReadFile(File("db")), database);
  EXPECT_EQ(ReadFile(File("db_new")), kEarlierOutput);
}

}  // namespace
}  // namespace realfs

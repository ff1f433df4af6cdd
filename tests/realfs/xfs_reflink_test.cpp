// XFS with reflink: the front of the output is shared with the database by
// block rather than copied, and the result must still be the splice, byte
// for byte, whether the front is copied in the walk's own thread or, past
// 32 MiB, by the helper thread while the walk goes on.
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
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

// Bytes of `path` in extents the file system marks as shared with another file.
long long SharedBytes(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  constexpr unsigned kExtents = 256;
  std::vector<char> buffer(sizeof(fiemap) + kExtents * sizeof(fiemap_extent));
  auto* map = reinterpret_cast<fiemap*>(buffer.data());
  long long shared = 0;
  __u64 start = 0;
  for (bool last = false; !last;) {
    std::fill(buffer.begin(), buffer.end(), 0);
    map->fm_start = start;
    map->fm_length = FIEMAP_MAX_OFFSET - start;
    map->fm_flags = FIEMAP_FLAG_SYNC;
    map->fm_extent_count = kExtents;
    if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0) {
      shared = -1;
      break;
    }
    if (map->fm_mapped_extents == 0) break;
    for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
      const fiemap_extent& extent = map->fm_extents[i];
      if (extent.fe_flags & FIEMAP_EXTENT_SHARED) shared += static_cast<long long>(extent.fe_length);
      start = extent.fe_logical + extent.fe_length;
      last = last || (extent.fe_flags & FIEMAP_EXTENT_LAST);
    }
  }
  ::close(fd);
  return shared;
}

class XfsReflink : public RealFsTest {
 protected:
  void SetUp() override {
    const std::string image = root_.File("xfs.img");
    dir_ = Folder("xfs");
    WriteFile(image, "");
    std::filesystem::resize_file(image, 300 << 20);
    REALFS_MOUNT_OR_SKIP(mounts_.RunTool({"mkfs.xfs", "-q", "-m", "reflink=1", image}));
    REALFS_MOUNT_OR_SKIP(mounts_.Mount({"mount", "-o", "loop", image, dir_}, dir_));
  }
  std::string File(const std::string& name) const { return dir_ + "/" + name; }

  // Replaces the first and then the last record of the database, checking
  // each output; with the last, all but the block holding the leading size
  // word and the one holding the record's start are shared.
  void ReplaceFirstAndLast(const DatabaseBuilder& builder) {
    const std::string database = builder.Build();
    WriteFile(File("db"), database);
    const std::string replacement(7000, 'X');
    WriteFile(File("motion"), replacement);
    const auto records = builder.Records();
    for (size_t index : {size_t{0}, records.size() - 1}) {
      SCOPED_TRACE("record " + std::to_string(index) + " of " + std::to_string(database.size()) + " bytes");
      auto r = RunCli({"replace", "--force", File("db"), "--index", std::to_string(index), File("motion")});
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out + r.err, "");
      EXPECT_TRUE(ReadFile(File("db_new")) ==
                  ExpectedSplice(database, records[index].offset, records[index].length, replacement))
          << "the output is not the splice";
      EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"db", "db_new", "motion"}));
      if (index != 0) {
        const long long block = 4096;
        EXPECT_GE(SharedBytes(File("db_new")), (records[index].offset / block - 1) * block);
      }
    }
    EXPECT_TRUE(ReadFile(File("db")) == database) << "the database changed";
  }

  std::string dir_;
};

// After a replacement as long as the record, or a whole block longer, the
// rest of the database lies alike within a block in both files, and is
// shared from the first boundary on: only the blocks holding the front, the
// replacement and the two size words are new.
TEST_F(XfsReflink, TheRestIsSharedAfterAReplacementThatKeepsBlocksInStep) {
  const DatabaseBuilder builder = DatabaseBuilder().IndexEntries(5).MixedRecords(10000, 10, 4, 250).Tail("tail");
  const std::string database = builder.Build();
  WriteFile(File("db"), database);
  const auto records = builder.Records();
  const int64_t block = 4096;
  for (size_t index : {size_t{0}, records.size() / 2}) {
    for (int64_t longer : {int64_t{0}, block}) {
      SCOPED_TRACE("record " + std::to_string(index) + ", replaced by one " + std::to_string(longer) + " bytes longer");
      const auto record = records[index];
      const std::string replacement(static_cast<size_t>(record.length + longer), 'X');
      WriteFile(File("motion"), replacement);
      auto r = RunCli({"replace", "--force", File("db"), "--index", std::to_string(index), File("motion")});
      ASSERT_EQ(r.status, 0) << r.err;
      const std::string output = ReadFile(File("db_new"));
      EXPECT_TRUE(output == ExpectedSplice(database, record.offset, record.length, replacement))
          << "the output is not the splice";
      // Whole blocks before the record but the first, which holds the
      // leading size word, and from the first boundary past the replacement
      // to the block holding the trailing size word.
      const int64_t front = std::max<int64_t>(0, record.offset / block * block - block);
      const int64_t restStart = (record.offset + record.length + longer + block - 1) / block * block;
      const int64_t lastBlock = (static_cast<int64_t>(output.size()) - 4) / block * block;
      EXPECT_GE(SharedBytes(File("db_new")), front + lastBlock - restStart);
    }
  }
}

TEST_F(XfsReflink, AFewMegabytesCopiedInTheWalksThread) {
  ReplaceFirstAndLast(DatabaseBuilder().IndexEntries(5).MixedRecords(10000, 10, 4, 250).Tail("tail"));
}

TEST_F(XfsReflink, FortyMegabytesWithTheFrontCopiedByTheHelperThread) {
  DatabaseBuilder builder = DatabaseBuilder().IndexEntries(5).MixedRecords(125000, 10, 4, 250).Tail("tail");
  ASSERT_GT(builder.Records().back().offset, int64_t{32} << 20);
  ReplaceFirstAndLast(builder);
}

}  // namespace
}  // namespace realfs

// What a run cannot see of other runs and other file systems: a lock taken
// through one FUSE mount of a folder is not seen through another, and a file
// system without access control lists cannot take the database's list.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "motion/engine/file_set.h"
#include "motion/engine/opening.h"
#include "motion/engine/splice.h"
#include "motion/error.h"
#include "motion/file/temporary_name.h"
#include "tests/realfs/realfs_fixture.h"
#include "tests/support/database_builder.h"

namespace realfs {
namespace {

using testing_support::DatabaseBuilder;
using testing_support::ReadFile;
using testing_support::WriteFile;

constexpr char kSetfacl[] = "/usr/bin/setfacl";

bool HasHiddenTemporary(const std::string& folder) {
  for (const std::string& name : Entries(folder))
    if (motion::IsHiddenTemporaryName(name)) return true;
  return false;
}

// One folder under two bindfs mounts, as two users' views of one share.
class TwoMounts : public RealFsTest {
 protected:
  void SetUp() override {
    backing_ = Folder("backing");
    one_ = Folder("one");
    two_ = Folder("two");
    REALFS_MOUNT_OR_SKIP(mounts_.Mount({"bindfs", backing_, one_}, one_));
    REALFS_MOUNT_OR_SKIP(mounts_.Mount({"bindfs", backing_, two_}, two_));
    WriteFile(backing_ + "/db", DatabaseBuilder().Name("A").ShortRecord().Name("B").ShortRecord().Build());
    WriteFile(backing_ + "/motion", "replacement");
  }

  std::string backing_, one_, two_;
};

// A run through the second mount sweeps the folder while a run through the
// first holds its named temporary: the lock does not reach across, so the
// sweep removes it. The first run then says what happened, whether it was
// about to give the output its name or to close without one, and names no
// leftover, as there is none.
TEST_F(TwoMounts, ARunWhoseTemporaryAnotherRunRemovedSaysSo) {
  const struct {
    const char* name;
    std::function<void(motion::FileSet&)> finish;
  } rows[] = {
      {"giving the output its name", [&](motion::FileSet& files) { motion::Splice(files, 1, one_ + "/motion"); }},
      {"closing without an output", [](motion::FileSet& files) { files.Close(); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove(backing_ + "/out");
    motion::FileSet files(motion::SystemFileSystem());
    motion::OpenDatabase(files, one_ + "/db", nullptr);
    ASSERT_TRUE(HasHiddenTemporary(backing_));

    const auto other = RunCli({"extract", two_ + "/db", "--index", "0", two_ + "/out"});
    ASSERT_EQ(other.status, 0) << other.err;
    ASSERT_FALSE(HasHiddenTemporary(backing_)) << "the lock was seen across the mounts";

    try {
      row.finish(files);
      ADD_FAILURE() << "no error";
    } catch (const motion::IoError& e) {
      EXPECT_EQ(e.code(), motion::kTemporaryRemovedElsewhere);
      EXPECT_EQ(motion::ErrorMessage(e), "Another run removed the temporary file this run was writing.");
      EXPECT_EQ(e.leftover(), "");
    }
    (void)files.Discard();
    EXPECT_EQ(Entries(backing_), (std::vector<std::string>{"db", "motion", "out"}));
  }
}

// bindfs that keeps no extended attributes, so no access control lists:
// the database's list cannot be set on the output, whose mode then grants
// only what the list grants its owner, its owning group and others. The
// mode the database shows would give the owning group the mask's rights.
class NoAccessLists : public RealFsTest {
 protected:
  void SetUp() override {
    if (::access(kSetfacl, X_OK) != 0) GTEST_SKIP() << "needs setfacl (the acl package)";
    const std::string backing = Folder("backing");
    dir_ = Folder("noacl");
    REALFS_MOUNT_OR_SKIP(mounts_.Mount({"bindfs", "--xattr-none", backing, dir_}, dir_));
    // Without this the rows below would not reach the fallback at all.
    WriteFile(dir_ + "/probe", "");
    ASSERT_NE(testing_support::RunProgram({kSetfacl, "-m", "u:nobody:r", dir_ + "/probe"}, root_.path()).status, 0)
        << "bindfs --xattr-none now keeps access lists";
    std::filesystem::remove(dir_ + "/probe");
  }

  std::string dir_;
};

TEST_F(NoAccessLists, TheOutputsModeGrantsNoMoreThanTheDatabasesList) {
  const struct {
    const char* list;
    mode_t shown;  // the database's mode, its group bits the list's mask
    mode_t output;
  } rows[] = {
      {"u::rw,u:nobody:r,g::-,o::-", 0640, 0600},
      {"u::rw,u:nobody:rw,g::-,o::r", 0664, 0604},
  };
  const std::string database = DatabaseBuilder().Name("A").ShortRecord().Build();
  WriteFile(root_.File("motion"), "replacement");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.list);
    const std::string db = Folder("database") + "/db";
    WriteFile(db, database);
    ASSERT_EQ(testing_support::RunProgram({kSetfacl, "--set", row.list, db}, root_.path()).status, 0);
    struct stat st {};
    ASSERT_EQ(::stat(db.c_str(), &st), 0);
    ASSERT_EQ(st.st_mode & 0777, row.shown);

    const auto r = RunCli({"replace", "--force", db, "--index", "0", root_.File("motion"), "--output", dir_ + "/out"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(::stat((dir_ + "/out").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, row.output) << std::oct << (st.st_mode & 0777);
    std::filesystem::remove(dir_ + "/out");
    std::filesystem::remove_all(root_.File("database"));
  }
}

}  // namespace
}  // namespace realfs

// Other users' files and files that ask to be kept: the output never
// replaces them, the sweep never removes another user's leftovers, and the
// output is never more open than the database. Root can touch every user's
// files, so these rows run as root, make nobody's files with chown and run
// as nobody with setpriv; elsewhere they skip and say why.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "motion/engine/file_set.h"
#include "motion/engine/opening.h"
#include "motion/engine/splice.h"
#include "motion/error.h"
#include "motion/file/temporary_name.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/error_code.h"
#include "tests/support/splice_rule.h"

namespace {

using cli_tests::Fixture;
using cli_tests::Result;
using cli_tests::RunCli;
using testing_support::ErrorCodeOf;
using testing_support::ExpectedSplice;
using testing_support::FileExists;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr char kSetpriv[] = "/usr/bin/setpriv";
constexpr char kSetfacl[] = "/usr/bin/setfacl";
constexpr char kGetfacl[] = "/usr/bin/getfacl";

struct User {
  uid_t uid;
  gid_t gid;
};

std::optional<User> Nobody() {
  const passwd* entry = ::getpwnam("nobody");
  if (!entry) return std::nullopt;
  return User{entry->pw_uid, entry->pw_gid};
}

// Why this machine cannot make another user's files, or "" when it can.
std::string WhyNoOtherUser() {
  if (::geteuid() != 0) return "making another user's files needs root";
  if (!Nobody()) return "there is no user nobody";
  if (::access(kSetpriv, X_OK) != 0) return std::string("needs ") + kSetpriv;
  return "";
}

#define SKIP_WITHOUT_OTHER_USER() \
  do { \
    const std::string why = WhyNoOtherUser(); \
    if (!why.empty()) GTEST_SKIP() << why; \
  } while (0)

struct Node {
  mode_t mode;
  uid_t owner;
  std::string bytes;
};

Node NodeAt(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return {st.st_mode, st.st_uid, S_ISREG(st.st_mode) ? ReadFile(path) : ""};
}

// The database, a replacement for record 1, and what the splice of the two gives.
struct Scene {
  TempDir dir;
  std::string database = Fixture().Build();
  std::string motion = cli_tests::ShortRecordBytes();
  std::string expected;

  Scene() {
    const auto record = Fixture().Records()[1];
    expected = ExpectedSplice(database, record.offset, record.length, motion);
    WriteFile(dir.File("db"), database);
    WriteFile(dir.File("motion"), motion);
  }
  Result Replace() { return RunCli(dir, {"replace", dir.File("db"), "--index", "1", dir.File("motion")}); }
};

// What is at DATABASE_new before a replace decides whether it is replaced:
// a plain file that is read-only, or that another user owns, is kept, for
// root too; a link is replaced as a name whatever it leads to or whose it is.
TEST(Owners, AnOutputThatIsReadOnlyOrAnotherUsersIsRefusedAndKept) {
  SKIP_WITHOUT_OTHER_USER();
  const User nobody = *Nobody();
  struct Row {
    const char* name;
    std::function<void(const TempDir&)> make;
    bool kept;
  };
  const Row rows[] = {
      {"own file, read-only (444)", [](const TempDir& d) { ::chmod(d.File("db_new").c_str(), 0444); }, true},
      {"own file the owner may not write, others may (466)",
       [](const TempDir& d) { ::chmod(d.File("db_new").c_str(), 0466); }, true},
      {"nobody's file, open to all (666)",
       [&](const TempDir& d) {
         ASSERT_EQ(::chown(d.File("db_new").c_str(), nobody.uid, nobody.gid), 0);
         ::chmod(d.File("db_new").c_str(), 0666);
       },
       true},
      {"own file, writable (644)", [](const TempDir& d) { ::chmod(d.File("db_new").c_str(), 0644); }, false},
      {"own link to a read-only file",
       [](const TempDir& d) {
         ::rename(d.File("db_new").c_str(), d.File("target").c_str());
         ::chmod(d.File("target").c_str(), 0444);
         ASSERT_EQ(::symlink("target", d.File("db_new").c_str()), 0);
       },
       false},
      {"nobody's link to nobody's file",
       [&](const TempDir& d) {
         ::rename(d.File("db_new").c_str(), d.File("target").c_str());
         ASSERT_EQ(::chown(d.File("target").c_str(), nobody.uid, nobody.gid), 0);
         ASSERT_EQ(::symlink("target", d.File("db_new").c_str()), 0);
         ASSERT_EQ(::lchown(d.File("db_new").c_str(), nobody.uid, nobody.gid), 0);
       },
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Scene scene;
    WriteFile(scene.dir.File("db_new"), "earlier");
    row.make(scene.dir);
    const std::vector<std::string> before = scene.dir.Entries();
    const Node old = NodeAt(scene.dir.File("db_new"));
    const bool hadTarget = FileExists(scene.dir.File("target"));
    const Node oldTarget = hadTarget ? NodeAt(scene.dir.File("target")) : Node{};

    const Result r = scene.Replace();
    if (row.kept) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "varkinet-cli: " + scene.dir.File("db_new") + ": File access denied.\n");
      const Node now = NodeAt(scene.dir.File("db_new"));
      EXPECT_EQ(now.bytes, "earlier");
      EXPECT_EQ(now.mode, old.mode);
      EXPECT_EQ(now.owner, old.owner);
    } else {
      EXPECT_EQ(r.status, 0) << r.err;
      const Node now = NodeAt(scene.dir.File("db_new"));
      EXPECT_TRUE(S_ISREG(now.mode));
      EXPECT_EQ(now.owner, ::geteuid());
      EXPECT_EQ(now.bytes, scene.expected);
    }
    if (hadTarget) {
      const Node target = NodeAt(scene.dir.File("target"));
      EXPECT_EQ(target.bytes, "earlier");
      EXPECT_EQ(target.mode, oldTarget.mode);
      EXPECT_EQ(target.owner, oldTarget.owner);
    }
    EXPECT_EQ(scene.dir.Entries(), before);
    EXPECT_EQ(ReadFile(scene.dir.File("db")), scene.database);
  }
}

// A file that takes the output's name after the opening made the temporary
// is judged again just before the rename: refused, kept, nothing left.
TEST(Owners, AFileThatTakesTheOutputsNameAfterTheOpeningIsRefusedAtTheCommit) {
  SKIP_WITHOUT_OTHER_USER();
  const User nobody = *Nobody();
  const struct {
    const char* name;
    std::function<void(const std::string&)> make;
  } rows[] = {
      {"own file, read-only", [](const std::string& path) { ::chmod(path.c_str(), 0444); }},
      {"nobody's file", [&](const std::string& path) { ASSERT_EQ(::chown(path.c_str(), nobody.uid, nobody.gid), 0); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Scene scene;
    motion::FileSet files(motion::SystemFileSystem());
    motion::OpenDatabase(files, scene.dir.File("db"), nullptr);
    WriteFile(scene.dir.File("db_new"), "earlier");
    row.make(scene.dir.File("db_new"));
    EXPECT_EQ(ErrorCodeOf([&] { motion::Splice(files, 1, scene.dir.File("motion")); }), motion::kFileAccessDenied);
    files.Close();
    EXPECT_EQ(ReadFile(scene.dir.File("db_new")), "earlier");
    EXPECT_EQ(scene.dir.Entries(), (std::vector<std::string>{"db", "db_new", "motion"}));
  }
}

// A dead run's leftover in a folder that others write too is removed only
// by its own user: root leaves nobody's in a sticky folder, and nobody
// leaves root's in a folder open to all, which nobody could remove.
TEST(Owners, TheSweepRemovesOnlyTheRunningUsersLeftovers) {
  SKIP_WITHOUT_OTHER_USER();
  const User nobody = *Nobody();
  const User root{0, 0};
  const struct {
    const char* name;
    User runner;
    User other;
    mode_t folder;
  } rows[] = {
      {"root in a sticky folder", root, nobody, 01777},
      {"nobody in a folder open to all", nobody, root, 0777},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), row.folder), 0);
    WriteFile(dir.File("db"), Fixture().Build());
    ASSERT_EQ(::chmod(dir.File("db").c_str(), 0644), 0);
    const std::string mine = dir.File(motion::HiddenTemporaryName());
    const std::string theirs = dir.File(motion::HiddenTemporaryName());
    for (const auto& [path, user] : {std::pair{mine, row.runner}, std::pair{theirs, row.other}}) {
      WriteFile(path, "left by a dead run");
      ASSERT_EQ(::chown(path.c_str(), user.uid, user.gid), 0);
    }

    std::vector<std::string> command = {kSetpriv,
                                        "--reuid=" + std::to_string(row.runner.uid),
                                        "--regid=" + std::to_string(row.runner.gid),
                                        "--clear-groups",
                                        VARKINET_CLI,
                                        "extract",
                                        dir.File("db"),
                                        "--index",
                                        "0",
                                        dir.File("out")};
    TempDir scratch;
    const Result r = testing_support::RunProgram(command, scratch.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(FileExists(mine));
    EXPECT_TRUE(FileExists(theirs));
    if (FileExists(theirs)) {
      EXPECT_EQ(ReadFile(theirs), "left by a dead run");
      EXPECT_EQ(NodeAt(theirs).owner, row.other.uid);
    }
  }
}

std::string AccessList(const std::string& path) {
  TempDir scratch;
  const Result r = testing_support::RunProgram({kGetfacl, "-c", "-p", path}, scratch.path());
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

// The output's access control list is the database's: no wider for the
// owning group when the list gives it less than the mode shows, and no
// list the folder hands down when the database has none.
TEST(Owners, TheOutputHasTheDatabasesAccessList) {
  if (::access(kSetfacl, X_OK) != 0 || ::access(kGetfacl, X_OK) != 0)
    GTEST_SKIP() << "needs setfacl and getfacl (the acl package)";
  const struct {
    const char* name;
    std::function<void(const TempDir&)> make;
    const char* list;  // the database's and the output's, as getfacl -c shows it
  } rows[] = {
      {"a private database that nobody may read",
       [](const TempDir& d) {
         ::chmod(d.File("db").c_str(), 0600);
         EXPECT_EQ(testing_support::RunProgram({kSetfacl, "-m", "u:nobody:r", d.File("db")}, d.path()).status, 0);
       },
       "user::rw-\nuser:nobody:r--\ngroup::---\nmask::r--\nother::---\n\n"},
      {"a database without a list, in a folder that hands one down",
       [](const TempDir& d) {
         ::chmod(d.File("db").c_str(), 0640);
         EXPECT_EQ(testing_support::RunProgram({kSetfacl, "-d", "-m", "u:nobody:rw", d.path()}, d.path()).status, 0);
       },
       "user::rw-\ngroup::r--\nother::---\n\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Scene scene;
    row.make(scene.dir);
    ASSERT_EQ(AccessList(scene.dir.File("db")), row.list);
    const Result r = scene.Replace();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(AccessList(scene.dir.File("db_new")), row.list);
    EXPECT_EQ(ReadFile(scene.dir.File("db_new")), scene.expected);
  }
}

}  // namespace

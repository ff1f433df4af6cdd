// ext4 made with 128-byte inodes keeps whole seconds only: a same-size write
// within the second of the file's last change leaves its size and times as
// they were. Such a write to the database or to a replacement, while
// varkinet-cli splices a gigabyte, must still stop the commit.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/realfs/realfs_fixture.h"
#include "tests/support/database_builder.h"

extern char** environ;

namespace realfs {
namespace {

using testing_support::DatabaseBuilder;
using testing_support::ReadFile;
using testing_support::WriteFile;

constexpr off_t kDatabaseLength = off_t{1} << 30;

struct Times {
  time_t modified = 0;
  time_t changed = 0;
  bool operator==(const Times&) const = default;
};

Times TimesOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return {st.st_mtim.tv_sec, st.st_ctim.tv_sec};
}

void WriteAt(const std::string& path, const std::string& bytes, off_t offset) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0) << path;
  EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

// Whether process `pid` has `path` open.
bool HasOpen(pid_t pid, const std::string& path) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored))
    if (std::filesystem::read_symlink(entry.path(), ignored) == path) return true;
  return false;
}

// Whether process `pid` watches the file with inode `inode` for changes: an
// inotify descriptor's fdinfo lists each watch as "inotify wd:N ino:HEX ...".
bool Watches(pid_t pid, ino_t inode) {
  char wanted[40];
  std::snprintf(wanted, sizeof wanted, " ino:%lx ", static_cast<unsigned long>(inode));
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fdinfo", ignored)) {
    std::ifstream info(entry.path());
    for (std::string line; std::getline(info, line);)
      if (line.rfind("inotify ", 0) == 0 && (line + " ").find(wanted) != std::string::npos) return true;
  }
  return false;
}

class SameSecondChange : public RealFsTest {
 protected:
  void SetUp() override {
    const std::string image = root_.File("ext4.img");
    dir_ = Folder("ext4");
    WriteFile(image, "");
    std::filesystem::resize_file(image, std::uintmax_t{2300} << 20);  // sparse: the database and one output
    REALFS_MOUNT_OR_SKIP(mounts_.RunTool({"mkfs.ext4", "-q", "-F", "-I", "128", image}));
    REALFS_MOUNT_OR_SKIP(mounts_.Mount({"mount", "-o", "loop", image, dir_}, dir_));
    // A small front and a sparse gigabyte of tail: cheap to make, and all of
    // it is read and written again, shifted, when record 0 changes length.
    WriteFile(File("db"), DatabaseBuilder().Name("A").ShortRecord().Name("B").LongRecord(3, 2).Build());
    ASSERT_EQ(::truncate(File("db").c_str(), kDatabaseLength), 0);
    WriteFile(File("rep"), std::string(5000, 'R'));
  }

  std::string File(const std::string& name) const { return dir_ + "/" + name; }

  // Runs `replace db --index 0 rep` and, once it has both files open, writes
  // `bytes` at each of `offsets` of `changed`, within the second of that
  // file's last change. Returns the exit status, or -1 when the write missed
  // that second or came after the splice was done: try again.
  int SpliceChangingInTheSameSecond(const std::string& changed, const std::vector<off_t>& offsets) {
    std::filesystem::remove(File("db_new"));
    // Start just after a second turns, so that the rest of it is left.
    auto now = std::chrono::system_clock::now();
    std::this_thread::sleep_until(std::chrono::ceil<std::chrono::seconds>(now) + std::chrono::milliseconds(20));
    if (::utimensat(AT_FDCWD, changed.c_str(), nullptr, 0) != 0) return -2;  // now, for both times
    const Times before = TimesOf(changed);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, root_.File("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string cli = VARKINET_CLI, db = File("db"), rep = File("rep");
    std::vector<char*> argv = {const_cast<char*>(cli.c_str()), const_cast<char*>("replace"),
                               const_cast<char*>("--force"),   const_cast<char*>(db.c_str()),
                               const_cast<char*>("--index"),   const_cast<char*>("0"),
                               const_cast<char*>(rep.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, cli.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -2;
    // Written only once the program watches the file: a change before that
    // comes before anything of it is read, and the output holds it whole.
    struct stat st {};
    if (::stat(changed.c_str(), &st) != 0) return -2;
    while (!HasOpen(pid, db) || !HasOpen(pid, rep) || !Watches(pid, st.st_ino)) {
      if (::waitpid(pid, nullptr, WNOHANG) == pid) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (off_t offset : offsets) WriteAt(changed, "CHANGED!!", offset);
    const bool sameSecond = TimesOf(changed) == before;
    // Still watched after the write: the program had not yet checked the file
    // and let it go, after which a change can no longer reach the output.
    const bool watchedThroughout = Watches(pid, st.st_ino);
    siginfo_t exited{};
    const bool stillRunning = ::waitid(P_PID, static_cast<id_t>(pid), &exited, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                              exited.si_pid == 0;
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!sameSecond || !stillRunning || !watchedThroughout) {
      std::cout << "the change " << (!sameSecond ? "missed the second" : "came after the splice had read the file")
                << "; again\n";
      return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // `message` is the whole line after the program's name.
  void ExpectRefused(const std::string& changed, const std::vector<off_t>& offsets, const std::string& message) {
    int status = -1;
    for (int attempt = 0; attempt < 4 && status == -1; ++attempt)
      status = SpliceChangingInTheSameSecond(changed, offsets);
    ASSERT_NE(status, -2) << "could not run varkinet-cli";
    if (status == -1) GTEST_SKIP() << "the machine is too busy to land a change within one second of a splice";
    EXPECT_EQ(status, 1);
    EXPECT_EQ(ReadFile(root_.File("err")), "varkinet-cli: " + message + "\n");
    EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"db", "lost+found", "rep"}));
  }

  std::string dir_;
};

TEST_F(SameSecondChange, ToTheDatabaseStopsTheCommit) {
  ExpectRefused(File("db"), {1000, kDatabaseLength - 100},
                File("db") + ": The database changed while it was being read.");
}

TEST_F(SameSecondChange, ToAReplacementStopsTheCommit) {
  ExpectRefused(File("rep"), {100}, File("rep") + ": A replacement file changed while it was being read.");
}

}  // namespace
}  // namespace realfs

// Hidden temporaries left by dead runs are removed by the next temporary made
// in their folder; a live run's, and anything that only looks like ours, stay.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "motion/file/file_system.h"
#include "motion/file/temporary_name.h"
#include "tests/support/hidden_temporaries.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::FileExists;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr char kPartial[] = "partial";

// Gives the anonymous temporary open in this process a hidden name, as the
// commit does just before its rename.
std::string NameAnonymousTemporary(const std::string& folder) {
  std::unique_ptr<DIR, int (*)(DIR*)> fds(::opendir("/proc/self/fd"), ::closedir);
  if (!fds) return "";
  while (const dirent* entry = ::readdir(fds.get())) {
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    char target[4096];
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0) continue;
    // An O_TMPFILE file reads as "<folder>/#<inode> (deleted)".
    if (std::string(target, static_cast<size_t>(length)).rfind(folder + "/#", 0) != 0) continue;
    const std::string name = folder + "/" + motion::HiddenTemporaryName();
    if (::linkat(AT_FDCWD, link.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return name;
  }
  return "";
}

// A second process that holds a temporary with a hidden name, partly
// written, until it is killed.
class Holder {
 public:
  Holder(const TempDir& dir, bool anonymous) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(pipeFds[0]);
      auto system = motion::NewSystemFileSystem({.anonymousTemporaries = anonymous});
      std::unique_ptr<motion::TemporaryFile> file;
      std::string name;
      size_t done = 0;
      // Where the folder has no anonymous files, the temporary is named already.
      std::error_code e;
      const std::string hidden = testing_support::HiddenTemporaryMadeBy(dir.File("out"), [&] {
        e = system->CreateTemporaryFor(dir.File("out"), 0666, &file);
      });
      if (!e && !file->WriteAt(kPartial, 7, 0, &done))
        name = hidden.empty() ? NameAnonymousTemporary(dir.path()) : hidden;
      name += '\n';
      if (::write(pipeFds[1], name.data(), name.size()) < 0) ::_exit(1);
      for (;;) ::pause();
    }
    ::close(pipeFds[1]);
    char c = 0;
    while (pid_ > 0 && ::read(pipeFds[0], &c, 1) == 1 && c != '\n') name_ += c;
    ::close(pipeFds[0]);
  }
  ~Holder() { Kill(); }

  const std::string& name() const { return name_; }

  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// What the next opening that writes into the folder does first.
void MakeTemporaryIn(const TempDir& dir) {
  std::unique_ptr<motion::TemporaryFile> file;
  ASSERT_FALSE(motion::SystemFileSystem().CreateTemporaryFor(dir.File("next"), 0666, &file));
  std::string leftover;
  EXPECT_FALSE(file->Discard(&leftover));
}

TEST(StaleTemporaries, ADeadRunsAreRemovedAndALiveRunsStay) {
  for (bool anonymous : {false, true}) {
    SCOPED_TRACE(anonymous ? "anonymous until named" : "named from creation");
    TempDir dir;
    Holder live(dir, anonymous);
    Holder dead(dir, anonymous);
    ASSERT_FALSE(live.name().empty());
    ASSERT_FALSE(dead.name().empty());
    dead.Kill();
    ASSERT_TRUE(FileExists(dead.name()));

    MakeTemporaryIn(dir);
    EXPECT_FALSE(FileExists(dead.name()));
    ASSERT_TRUE(FileExists(live.name()));
    EXPECT_EQ(ReadFile(live.name()), kPartial);

    live.Kill();
    MakeTemporaryIn(dir);
    EXPECT_FALSE(FileExists(live.name()));
    EXPECT_TRUE(dir.Entries().empty());
  }
}

// Everything here but the one leftover of ours must stay as it is, and the
// FIFO must not hold the sweep up.
TEST(StaleTemporaries, OnlyRegularFilesOfOurNamingAreRemoved) {
  TempDir dir;
  const std::string ours = motion::HiddenTemporaryName();
  ASSERT_TRUE(motion::IsHiddenTemporaryName(ours));
  WriteFile(dir.File(ours), "left by a dead run");
  WriteFile(dir.File("target"), "kept");
  const struct {
    const char* name;
    std::filesystem::file_type type;
  } lookalikes[] = {
      {".varkinet-foo.tmp", std::filesystem::file_type::regular},
      {".varkinet-ABCDEFGHIJ.tmp", std::filesystem::file_type::regular},
      {".varkinet-abcdefghijk.tmp", std::filesystem::file_type::regular},
      {".varkinet-abcdefghi.tmp", std::filesystem::file_type::regular},
      {"varkinet-abcdefghij.tmp", std::filesystem::file_type::regular},
      {".varkinet-abcdefghij.tmp~", std::filesystem::file_type::regular},
      {".varkinet-abcdefgh_j.tmp", std::filesystem::file_type::regular},
      {".varkinet-link000000.tmp", std::filesystem::file_type::symlink},
      {".varkinet-folder0000.tmp", std::filesystem::file_type::directory},
      {".varkinet-fifo000000.tmp", std::filesystem::file_type::fifo},
      {".varkinet-socket0000.tmp", std::filesystem::file_type::socket},
  };
  for (const auto& lookalike : lookalikes) {
    const std::string path = dir.File(lookalike.name);
    switch (lookalike.type) {
      case std::filesystem::file_type::regular:
        WriteFile(path, "not ours");
        break;
      case std::filesystem::file_type::symlink:
        ASSERT_EQ(::symlink(dir.File("target").c_str(), path.c_str()), 0);
        break;
      case std::filesystem::file_type::directory:
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        break;
      case std::filesystem::file_type::fifo:
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        break;
      default: {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(path.size(), sizeof address.sun_path);
        std::strcpy(address.sun_path, path.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
      }
    }
  }

  MakeTemporaryIn(dir);
  EXPECT_FALSE(FileExists(dir.File(ours)));
  for (const auto& lookalike : lookalikes) {
    const std::string path = dir.File(lookalike.name);
    EXPECT_EQ(std::filesystem::symlink_status(path).type(), lookalike.type) << lookalike.name;
    if (lookalike.type == std::filesystem::file_type::regular) {
      EXPECT_EQ(ReadFile(path), "not ours") << lookalike.name;
    }
  }
  EXPECT_EQ(ReadFile(dir.File("target")), "kept");
}

// A hidden folder of ours that no live run holds goes with the files a mod
// writer makes in it; a held one, and whatever is not a file of ours (a
// user's file among them), stay. An old mod moved aside is never swept.
TEST(StaleTemporaries, ADeadRunsHiddenFolderIsEmptiedAndRemoved) {
  TempDir dir;
  WriteFile(dir.File("target"), "kept");
  std::unique_ptr<motion::Folder> held;
  std::string heldPath;
  ASSERT_FALSE(motion::SystemFileSystem().CreateHiddenFolderBeside(dir.File("mod"), &held, &heldPath));
  ASSERT_TRUE(motion::IsHiddenFolderName(std::filesystem::path(heldPath).filename().string())) << heldPath;
  WriteFile(heldPath + "/mod.json", "being written");

  const std::string dead = dir.File(motion::HiddenFolderName());
  ASSERT_EQ(::mkdir(dead.c_str(), 0700), 0);
  WriteFile(dead + "/000001-Run.bin", "record");
  WriteFile(dead + "/" + motion::HiddenTemporaryName(), "partial");
  // Emptied of its files, but kept for what is not a file of ours.
  const std::string deadWithMore = dir.File(motion::HiddenFolderName());
  ASSERT_EQ(::mkdir(deadWithMore.c_str(), 0700), 0);
  WriteFile(deadWithMore + "/mod.json", "{}");
  WriteFile(deadWithMore + "/notes.txt", "a user's, added to it");
  ASSERT_EQ(::mkdir((deadWithMore + "/sub").c_str(), 0700), 0);
  ASSERT_EQ(::symlink(dir.File("target").c_str(), (deadWithMore + "/link").c_str()), 0);
  const std::string lookalike = dir.File(".varkinet-abcdefghi.dir");
  ASSERT_EQ(::mkdir(lookalike.c_str(), 0700), 0);
  WriteFile(lookalike + "/x", "not ours");

  const std::string movedAside = dir.File(motion::HiddenOldFolderName("mod"));
  ASSERT_EQ(::mkdir(movedAside.c_str(), 0700), 0);
  WriteFile(movedAside + "/mod.json", "{}");

  MakeTemporaryIn(dir);
  EXPECT_EQ(ReadFile(movedAside + "/mod.json"), "{}");
  EXPECT_FALSE(FileExists(dead));
  EXPECT_EQ(ReadFile(heldPath + "/mod.json"), "being written");
  EXPECT_FALSE(FileExists(deadWithMore + "/mod.json"));
  EXPECT_TRUE(std::filesystem::is_directory(deadWithMore + "/sub"));
  EXPECT_TRUE(std::filesystem::is_symlink(deadWithMore + "/link"));
  EXPECT_EQ(ReadFile(deadWithMore + "/notes.txt"), "a user's, added to it");
  EXPECT_EQ(ReadFile(dir.File("target")), "kept");
  EXPECT_EQ(ReadFile(lookalike + "/x"), "not ours");

  held.reset();  // as at the end of the run that held it, however it ended
  MakeTemporaryIn(dir);
  EXPECT_FALSE(FileExists(heldPath));
}

// In a shared folder another user's hidden folder is theirs, whatever its name.
TEST(StaleTemporaries, AnotherUsersHiddenFolderStays) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give a folder to another user";
  TempDir dir;
  const std::string theirs = dir.File(motion::HiddenFolderName());
  ASSERT_EQ(::mkdir(theirs.c_str(), 0700), 0);
  WriteFile(theirs + "/mod.json", "theirs");
  ASSERT_EQ(::chown((theirs + "/mod.json").c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  MakeTemporaryIn(dir);
  EXPECT_EQ(ReadFile(theirs + "/mod.json"), "theirs");
}

}  // namespace

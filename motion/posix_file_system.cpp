/*
 * Implements the FileSystem interface with Linux system calls. Methods return 0 or an errno value
 * and hand results back through pointers, except StartWriteback, which drops its outcome. A new
 * file starts in CreateTemporary, either with no name or under a hidden random one; Link can give
 * the nameless kind a path, and Rename can move the named kind. SystemFileSystem hands out one
 * shared instance, which holds no state of its own.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "motion/file_system.h"

namespace motion {
namespace {

// Runs a system call again for as long as a signal interrupts it.
template <typename Call>
auto RetryOnInterrupt(Call call) {
  for (;;) {
    auto result = call();
    // errno means something only after a -1, so the result is tested first. Other failures return
    // with errno still set for the caller to read.
    if (!(result == -1 && errno == EINTR)) return result;
  }
}

std::string RandomSuffix() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  std::string suffix;
  // sizeof counts the terminating zero, hence the subtraction: the index runs from 0 to 35.
  for (int i = 0; i < 10; ++i) suffix += kAlphabet[device() % (sizeof kAlphabet - 1)];
  return suffix;
}

class PosixFileSystem final : public FileSystem {
 public:
  int OpenForReading(const std::string& path, int* fd) override {
    // O_NONBLOCK keeps a FIFO from blocking the open; it is cleared at once,
    // and the caller refuses anything that is not a regular file.
    int opened = RetryOnInterrupt([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); });
    if (opened < 0) return errno;
    int flags = ::fcntl(opened, F_GETFL);
    if (flags >= 0) ::fcntl(opened, F_SETFL, flags & ~O_NONBLOCK);
    *fd = opened;
    return 0;
  }

  int Stat(int fd, FileInfo* info) override {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    info->isRegular = S_ISREG(st.st_mode);
    info->isDirectory = S_ISDIR(st.st_mode);
    info->length = st.st_size;
    return 0;
  }

  int CreateTemporary(const std::string& directory, int* fd, std::string* name) override {
    // A name still empty on success tells the caller that the file has no path yet.
    name->clear();
    // 0666 lets the process umask decide, as a plain create would.
    int created = RetryOnInterrupt(
        [&] { return ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666); });
    if (created >= 0) {
      *fd = created;
      return 0;
    }
    // These errors can mean that O_TMPFILE is not supported here, so a named file is tried
    // instead. Others, such as a full disk or missing permission, would stop that too.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string candidate = HiddenTemporaryPath(directory);
      created = RetryOnInterrupt([&] {
        return ::open(candidate.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_RDWR | O_CLOEXEC, 0666);
      });
      if (created >= 0) {
        *fd = created;
        *name = candidate;
        return 0;
      }
      // Only a name already taken is worth another draw. O_EXCL makes the open fail rather than
      // reuse an existing file.
      if (errno != EEXIST) return errno;
    }
    return EEXIST;
  }

  int ReadAt(int fd, void* buffer, size_t count, int64_t offset, size_t* done) override {
    // One call may deliver fewer bytes than asked, and none at the end of the file, so `*done`
    // must be checked even on success. The descriptor's own position does not move.
    ssize_t got = RetryOnInterrupt([&] { return ::pread(fd, buffer, count, offset); });
    if (got < 0) return errno;
    *done = static_cast<size_t>(got);
    return 0;
  }

  int WriteAt(int fd, const void* buffer, size_t count, int64_t offset, size_t* done) override {
    // A partial write also counts as success; `*done` tells how much was taken.
    ssize_t put = RetryOnInterrupt([&] { return ::pwrite(fd, buffer, count, offset); });
    if (put < 0) return errno;
    *done = static_cast<size_t>(put);
    return 0;
  }

  int CopyRange(int fromFd, int64_t fromOffset, int toFd, int64_t toOffset, size_t count,
                size_t* done) override {
    // The kernel advances these local copies and leaves both descriptors' own positions alone.
    off64_t in = fromOffset;
    off64_t out = toOffset;
    ssize_t copied =
        RetryOnInterrupt([&] { return ::copy_file_range(fromFd, &in, toFd, &out, count, 0); });
    if (copied < 0) return errno;
    *done = static_cast<size_t>(copied);
    return 0;
  }

  int Truncate(int fd, int64_t length) override {
    return RetryOnInterrupt([&] { return ::ftruncate(fd, length); }) == 0 ? 0 : errno;
  }

  int Sync(int fd) override { return RetryOnInterrupt([&] { return ::fsync(fd); }) == 0 ? 0 : errno; }

  // Only starts the writing of dirty pages early. It promises nothing about durability, which
  // takes Sync, so a failure here can be ignored.
  void StartWriteback(int fd, int64_t offset, int64_t count) override {
    ::sync_file_range(fd, offset, count, SYNC_FILE_RANGE_WRITE);
  }

  int Link(int fd, const std::string& path) override {
    // Following this link reaches the open file itself, which is how a file without a name can be
    // given one.
    std::string procPath = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    // Kept because the second linkat overwrites errno, and the first error is the one reported if
    // both fail.
    int procError = errno;
    if (procError == EEXIST) return procError;
    // Without /proc, AT_EMPTY_PATH does the same for a privileged process.
    if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return 0;
    return procError;
  }

  int Rename(const std::string& from, const std::string& to) override {
    // Replaces an existing `to` in one step, whereas Link fails with EEXIST when its path is
    // taken.
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  }

  int Remove(const std::string& path) override { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

  // Syncing a file does not by itself make its directory entry durable; a new link or rename needs
  // this as well.
  int SyncDirectory(const std::string& directory) override {
    int dirFd = RetryOnInterrupt([&] { return ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (dirFd < 0) return errno;
    // Taken before the close, which may change errno.
    int result = RetryOnInterrupt([&] { return ::fsync(dirFd); }) == 0 ? 0 : errno;
    ::close(dirFd);
    // Some file systems cannot sync a directory; the data itself is synced.
    return result == EINVAL ? 0 : result;
  }

  int Close(int fd) override {
    // A close interrupted by a signal has still released the descriptor.
    if (::close(fd) == 0 || errno == EINTR) return 0;
    return errno;
  }
};

}  // namespace

// The file is placed in `directory` itself because a rename cannot cross file systems.
std::string HiddenTemporaryPath(const std::string& directory) {
  return directory + "/.varkinet-" + RandomSuffix() + ".tmp";
}

FileSystem& SystemFileSystem() {
  // Built on the first call, which the language makes safe even when several threads arrive at
  // once.
  static PosixFileSystem system;
  return system;
}

}  // namespace motion

// The file layer on POSIX systems, with Linux's anonymous temporaries and
// in-kernel copies where they are available.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "motion/error.h"
#include "motion/file/uninitialized_array.h"
#include "motion/file/file_system.h"
#include "motion/file/posix/access_list.h"
#include "motion/file/posix/change_watch.h"
#include "motion/file/posix/inherited_descriptor.h"
#include "motion/file/posix/protected_output.h"
#include "motion/file/posix/temporary_lock.h"
#include "motion/file/posix/writeback_queue.h"
#include "motion/file/stale_temporaries.h"
#include "motion/file/standard_streams.h"
#include "motion/file/stream_output.h"
#include "motion/file/fresh_name.h"
#include "motion/file/temporary_name.h"

namespace motion {
namespace {

[[nodiscard]] std::error_code LastError() { return {errno, std::system_category()}; }

// Runs a system call again for as long as a signal interrupts it.
template <typename Call>
auto RetryOnInterrupt(Call call) {
  for (;;) {
    auto result = call();
    if (!(result == -1 && errno == EINTR)) return result;
  }
}

[[nodiscard]] std::error_code Checked(int result) { return result == 0 ? std::error_code() : LastError(); }

// The last name of `path`, the one a hidden folder beside it is named for.
std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ParentDirectory(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Whether a name of ours in `directory` that a call found missing was
// removed by someone else: the folder is still there, so the name alone is
// gone. A second mount of the folder (FUSE, a network client) is where
// another run's sweep can do that, as our lock does not reach it.
[[nodiscard]] bool RemovedFromFolder(int error, const std::string& directory) {
  struct stat st {};
  return error == ENOENT && ::stat(directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

[[nodiscard]] std::error_code SyncDirectory(const std::string& directory) {
  int fd = RetryOnInterrupt([&] { return ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return LastError();
  std::error_code result = Checked(RetryOnInterrupt([&] { return ::fsync(fd); }));
  ::close(fd);
  // Some file systems cannot sync a directory; the data itself is synced.
  return result == std::errc::invalid_argument ? std::error_code() : result;
}

FileInfo InfoOf(const struct stat& st) {
  FileInfo info;
  info.isRegular = S_ISREG(st.st_mode);
  info.isDirectory = S_ISDIR(st.st_mode);
  info.length = st.st_size;
  info.device = st.st_dev;
  info.inode = st.st_ino;
  info.modified = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  info.changed = int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
  info.permissions = st.st_mode & 0777;
  info.ownedByAnother = st.st_uid != ::geteuid();
  return info;
}

[[nodiscard]] std::error_code ReadAtOffset(int fd, void* buffer, size_t count, int64_t offset, size_t* done) {
  ssize_t got = RetryOnInterrupt([&] { return ::pread(fd, buffer, count, offset); });
  if (got < 0) return LastError();
  *done = static_cast<size_t>(got);
  return {};
}

[[nodiscard]] std::error_code CloseDescriptor(int fd) {
  // A close interrupted by a signal has still released the descriptor.
  if (::close(fd) == 0 || errno == EINTR) return {};
  return LastError();
}

class PosixReadableFile final : public ReadableFile {
 public:
  // Watches the file from here on, before anything about it is read.
  PosixReadableFile(int fd, const std::string& path) : fd_(fd) { watch_.Start(fd, path); }
  // A copy of standard input that no other process can reach: nothing to watch.
  explicit PosixReadableFile(int fd) : fd_(fd) {}
  ~PosixReadableFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

  [[nodiscard]] std::error_code Stat(FileInfo* info) override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return LastError();
    *info = InfoOf(st);
    return {};
  }

  [[nodiscard]] std::error_code ReadAt(void* buffer, size_t count, int64_t offset, size_t* done) override {
    return ReadAtOffset(fd_, buffer, count, offset, done);
  }

  // Where no watch could be set, only the caller's look at size and times is left.
  [[nodiscard]] std::error_code ChangedSinceOpened(bool* changed) override { return watch_.Changed(changed); }

  [[nodiscard]] std::error_code Close() override {
    watch_.Stop();
    int fd = fd_;
    fd_ = -1;
    return CloseDescriptor(fd);
  }

 private:
  int fd_;
  PosixChangeWatch watch_;
};

// Any temporary can be read back, though only a stream's staging one is.
class PosixTemporaryFile final : public StagingFile {
 public:
  PosixTemporaryFile(int fd, std::string directory, std::string hiddenName)
      : fd_(fd), directory_(std::move(directory)), hiddenName_(std::move(hiddenName)), writeback_(fd) {}
  ~PosixTemporaryFile() override {
    // A destructor cannot report: a caller that wants the failure discards first.
    std::string ignored;
    (void)Discard(&ignored);
  }

  [[nodiscard]] std::error_code ReadAt(void* buffer, size_t count, int64_t offset, size_t* done) override {
    return ReadAtOffset(fd_, buffer, count, offset, done);
  }

  [[nodiscard]] std::error_code WriteAt(const void* buffer, size_t count, int64_t offset, size_t* done) override {
    ssize_t put = RetryOnInterrupt([&] { return ::pwrite(fd_, buffer, count, offset); });
    if (put < 0) return LastError();
    *done = static_cast<size_t>(put);
    return {};
  }

  [[nodiscard]] std::error_code CopyFrom(ReadableFile& source, int64_t sourceOffset, int64_t offset, size_t count,
                                         size_t* done) override {
    auto* posixSource = dynamic_cast<PosixReadableFile*>(&source);
    if (!posixSource) return std::make_error_code(std::errc::operation_not_supported);
    off64_t in = sourceOffset;
    off64_t out = offset;
    ssize_t copied = RetryOnInterrupt([&] { return ::copy_file_range(posixSource->fd(), &in, fd_, &out, count, 0); });
    if (copied < 0) {
      // Another file system, an old kernel, or a file system without the call.
      if (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP)
        return std::make_error_code(std::errc::operation_not_supported);
      return LastError();
    }
    *done = static_cast<size_t>(copied);
    return {};
  }

  [[nodiscard]] std::error_code StartWriteback(int64_t offset, int64_t count) override {
    writeback_.Push(offset, count);
    return {};
  }

  [[nodiscard]] std::error_code Sync() override {
    writeback_.Stop();
    return Checked(RetryOnInterrupt([&] { return ::fsync(fd_); }));
  }

  [[nodiscard]] std::error_code Commit(const std::string& path) override {
    bool linkedNow = false;
    if (hiddenName_.empty()) {
      // An anonymous file can only be linked under a free name; it then takes
      // the final name by rename, which replaces an earlier output atomically.
      std::string name;
      if (const std::error_code e = TryUnderFreshName([&] { return directory_ + "/" + HiddenTemporaryName(); },
                                                      [&](const std::string& drawn, std::error_code* error) {
                                                        *error = Link(drawn);
                                                        if (*error == std::errc::file_exists)
                                                          return FreshNameTry::kTaken;
                                                        return *error ? FreshNameTry::kFailed : FreshNameTry::kDone;
                                                      },
                                                      &name))
        return e;
      hiddenName_ = name;
      linkedNow = true;
    }
    // Whatever came to the name since the temporary was created is judged
    // again, as late as can be.
    std::error_code e = RefuseProtectedOutput(path);
    if (!e && ::rename(hiddenName_.c_str(), path.c_str()) != 0) {
      e = LastError();
      if (RemovedFromFolder(e.value(), directory_)) {
        e = LibraryErrorCode(kTemporaryRemovedElsewhere);
        hiddenName_.clear();
      }
    }
    if (e) {
      // Back to having no name; if that fails too, Discard tries again.
      if (linkedNow && !hiddenName_.empty() && ::unlink(hiddenName_.c_str()) == 0) hiddenName_.clear();
      return e;
    }
    committed_ = true;
    hiddenName_.clear();
    return SyncDirectory(directory_);
  }

  [[nodiscard]] bool IsCommitted() const override { return committed_; }

  [[nodiscard]] std::error_code Discard(std::string* leftover) override {
    writeback_.Stop();
    std::error_code first;
    if (fd_ >= 0) {
      first = CloseDescriptor(fd_);
      fd_ = -1;
    }
    if (!committed_ && !hiddenName_.empty()) {
      if (::unlink(hiddenName_.c_str()) != 0) {
        const std::error_code e = LastError();
        const bool removed = RemovedFromFolder(e.value(), directory_);
        if (!first) first = removed ? LibraryErrorCode(kTemporaryRemovedElsewhere) : e;
        if (!removed) *leftover = hiddenName_;
      }
      hiddenName_.clear();
    }
    return first;
  }

  [[nodiscard]] std::error_code CopyAccessFrom(ReadableFile& model) override {
    auto* posixModel = dynamic_cast<PosixReadableFile*>(&model);
    // Only a file of this layer has a descriptor to read the rules from;
    // without one, the owner alone keeps access.
    return CopyAccessList(posixModel ? posixModel->fd() : -1, fd_);
  }

 private:
  [[nodiscard]] std::error_code Link(const std::string& name) {
    std::string procPath = "/proc/self/fd/" + std::to_string(fd_);
    if (::linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return {};
    std::error_code procError = LastError();
    if (procError == std::errc::file_exists) return procError;
    // Without /proc, AT_EMPTY_PATH does the same for a privileged process.
    if (::linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return {};
    return procError;
  }

  int fd_;
  std::string directory_;
  std::string hiddenName_;  // empty while the file has no name at all
  bool committed_ = false;
  PosixWritebackQueue writeback_;
};

// A FIFO, a device or standard output, written in order. A reader that has
// gone away is a failure to report, not a SIGPIPE that ends the process
// without a word: the signal is held back in this thread while writing.
class PosixOutputStream final : public OutputStream {
 public:
  // Takes `fd`, which is closed with the stream.
  explicit PosixOutputStream(int fd) : fd_(fd) {}
  ~PosixOutputStream() override { (void)Close(); }  // a caller that wants the failure closes first

  [[nodiscard]] std::error_code Write(const void* buffer, size_t count, size_t* done) override {
    sigset_t pipeSignal, previous, pending;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    sigpending(&pending);
    const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
    ssize_t put = RetryOnInterrupt([&] { return ::write(fd_, buffer, count); });
    std::error_code e = put < 0 ? LastError() : std::error_code();
    // Linux raises the signal even for a write that stored part of its bytes.
    sigpending(&pending);
    if (!alreadyPending && sigismember(&pending, SIGPIPE) == 1) {
      const timespec now{};
      while (sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (e) return e;
    *done = static_cast<size_t>(put);
    return {};
  }

  [[nodiscard]] std::error_code Close() override {
    if (fd_ < 0) return {};
    int fd = fd_;
    fd_ = -1;
    return CloseDescriptor(fd);
  }

 private:
  int fd_;
};

// The system's temporary folder, as the user or the system set it.
std::string TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder && *folder ? folder : "/tmp";
}

// A file with no name in `directory`, read and written through `*fd`, and
// gone once closed: O_TMPFILE, or a name removed the moment it is made.
[[nodiscard]] std::error_code CreateNameless(const std::string& directory, int* fd) {
  *fd = RetryOnInterrupt([&] { return ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); });
  if (*fd >= 0) return {};
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return LastError();
  return TryUnderFreshName([&] { return directory + "/" + HiddenTemporaryName(); },
                           [&](const std::string& name, std::error_code* error) {
                             *fd = RetryOnInterrupt([&] {
                               return ::open(name.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_RDWR | O_CLOEXEC, 0600);
                             });
                             if (*fd >= 0) {
                               ::unlink(name.c_str());
                               return FreshNameTry::kDone;
                             }
                             if (errno == EEXIST) return FreshNameTry::kTaken;
                             *error = LastError();
                             return FreshNameTry::kFailed;
                           });
}

// Reads standard input to its end, or to one byte past the longest file the
// library accepts, into a nameless file, which it leaves open in `*fd`.
[[nodiscard]] std::error_code SpoolStandardInput(int* fd) {
  if (std::error_code e = CreateNameless(TemporaryFolder(), fd)) return e;
  constexpr size_t kBlock = size_t{1} << 20;
  auto block = UninitializedArray<char>(kBlock);
  int64_t total = 0;
  std::error_code failure;
  while (!failure && total < kStandardInputLimit) {
    const auto want = static_cast<size_t>(std::min<int64_t>(kBlock, kStandardInputLimit - total));
    ssize_t got = RetryOnInterrupt([&] { return ::read(STDIN_FILENO, block.get(), want); });
    if (got < 0) failure = LastError();
    if (got <= 0) break;
    for (ssize_t put = 0; !failure && put < got;) {
      ssize_t written =
          RetryOnInterrupt([&] { return ::write(*fd, block.get() + put, static_cast<size_t>(got - put)); });
      if (written < 0)
        failure = LastError();
      else
        put += written;
    }
    total += got;
  }
  if (failure) {
    ::close(*fd);
    *fd = -1;
  }
  return failure;
}

// Whether an output at `path` must be written into rather than renamed
// over: something that is neither a plain file nor a folder, however many
// links lead to it. What it is goes in `*seen`.
bool WritesThrough(const std::string& path, struct stat* seen) {
  return ::stat(path.c_str(), seen) == 0 && !S_ISREG(seen->st_mode) && !S_ISDIR(seen->st_mode);
}

bool SameNode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT);
}

// Opens `path` when the output is poured into it, refusing it, before a
// byte is written, when it is no longer the file `seen` there first: a FIFO
// swapped for a plain file would otherwise have the output written over its
// start.
OutputStreamOpener StreamOpenerFor(const std::string& path, const struct stat& seen) {
  return [path, seen](std::unique_ptr<OutputStream>* stream) {
    // Never created, never cut: a FIFO waits here for its reader.
    int fd = RetryOnInterrupt([&] { return ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC); });
    if (fd < 0) return LastError();
    struct stat now {};
    std::error_code e = ::fstat(fd, &now) != 0 ? LastError() : std::error_code();
    if (!e && !SameNode(now, seen)) e = LibraryErrorCode(kOutputChanged);
    if (e) {
      ::close(fd);
      return e;
    }
    *stream = std::make_unique<PosixOutputStream>(fd);
    return std::error_code();
  };
}

// A descriptor of the process's own, closed with its owner.
class OwnedDescriptor {
 public:
  explicit OwnedDescriptor(int fd) : fd_(fd) {}
  ~OwnedDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  OwnedDescriptor(const OwnedDescriptor&) = delete;
  OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Whether `fd` is one the process inherited: a standard stream that was
// open when the program started, or another descriptor without
// close-on-exec, which every descriptor the library opens has. Anything
// else is "not found", as the path naming it would have been in the
// program that started this one.
[[nodiscard]] std::error_code RequireInherited(int fd) {
  if (fd <= STDERR_FILENO) {
    if (WasClosedAtStart(static_cast<StandardStream>(fd))) return LibraryErrorCode(kStandardStreamClosed);
    if (::fcntl(fd, F_GETFD) < 0) return std::make_error_code(std::errc::no_such_file_or_directory);
    return {};
  }
  const int flags = ::fcntl(fd, F_GETFD);
  if (flags < 0 || (flags & FD_CLOEXEC)) return std::make_error_code(std::errc::no_such_file_or_directory);
  return {};
}

// The output poured into inherited descriptor `fd` at Commit, through a
// duplicate taken now: it shares the descriptor's offset and append mode,
// and nothing can make it another file before then.
[[nodiscard]] std::error_code DescriptorOpener(int fd, OutputStreamOpener* opener) {
  if (std::error_code e = RequireInherited(fd)) return e;
  // Refused now, rather than once the whole output is built.
  const int mode = ::fcntl(fd, F_GETFL);
  if (mode < 0) return LastError();
  if ((mode & O_ACCMODE) == O_RDONLY) return std::make_error_code(std::errc::permission_denied);
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (copy < 0) return LastError();
  auto held = std::make_shared<OwnedDescriptor>(copy);
  *opener = [held](std::unique_ptr<OutputStream>* stream) {
    *stream = std::make_unique<PosixOutputStream>(held->Release());
    return std::error_code();
  };
  return {};
}

// Clears the O_NONBLOCK an open was given so as not to wait on a FIFO: the
// library refuses anything that is not a regular file, and reads block.
void ClearNonBlocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

struct DirectoryCloser {
  void operator()(DIR* directory) const { ::closedir(directory); }
};

FolderEntry::Kind KindOf(int directoryFd, const dirent& entry) {
  unsigned char type = entry.d_type;
  if (type == DT_UNKNOWN) {
    struct stat st {};
    if (::fstatat(directoryFd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return FolderEntry::kOther;
    if (S_ISREG(st.st_mode)) return FolderEntry::kFile;
    if (S_ISDIR(st.st_mode)) return FolderEntry::kFolder;
    return FolderEntry::kOther;
  }
  if (type == DT_REG) return FolderEntry::kFile;
  if (type == DT_DIR) return FolderEntry::kFolder;
  return FolderEntry::kOther;
}

class PosixFolder final : public Folder {
 public:
  PosixFolder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixFolder() override { ::close(fd_); }

  [[nodiscard]] std::error_code Stat(FileInfo* info) override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return LastError();
    *info = InfoOf(st);
    return {};
  }

  [[nodiscard]] std::error_code List(size_t limit, std::vector<FolderEntry>* entries) override {
    entries->clear();
    // A descriptor of its own, so that the listing starts at the beginning
    // and its position is no one else's.
    const int fd = RetryOnInterrupt([&] { return ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) return LastError();
    std::unique_ptr<DIR, DirectoryCloser> directory(::fdopendir(fd));
    if (!directory) {
      const std::error_code e = LastError();
      ::close(fd);
      return e;
    }
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(directory.get());
      if (!entry) return errno ? LastError() : std::error_code();
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      entries->push_back({name, KindOf(fd, *entry)});
      if (entries->size() > limit) return {};
    }
  }

  [[nodiscard]] std::error_code RemoveFile(const std::string& name) override {
    if (!IsPlainName(name)) return std::make_error_code(std::errc::invalid_argument);
    return Checked(::unlinkat(fd_, name.c_str(), 0));
  }

  [[nodiscard]] std::error_code SetPermissions(uint32_t permissions) override {
    return Checked(::fchmod(fd_, static_cast<mode_t>(permissions & 07777)));
  }

  [[nodiscard]] std::error_code CopyAccessFrom(Folder& model) override {
    auto* posixModel = dynamic_cast<PosixFolder*>(&model);
    return CopyAccessList(posixModel ? posixModel->fd_ : -1, fd_);
  }

  [[nodiscard]] std::error_code OpenForReading(const std::string& name, std::unique_ptr<ReadableFile>* file) override {
    if (!IsPlainName(name)) return std::make_error_code(std::errc::invalid_argument);
    // O_NOFOLLOW: a symbolic link by this name fails with ELOOP, so the file
    // is one that lies in the folder; the descriptor is what is read after.
    int fd = RetryOnInterrupt([&] {
      return ::openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    });
    if (fd < 0) return LastError();
    ClearNonBlocking(fd);
    *file = std::make_unique<PosixReadableFile>(fd, path_ + "/" + name);
    return {};
  }

 private:
  int fd_;
  std::string path_;
};

class PosixFileSystem final : public FileSystem {
 public:
  explicit PosixFileSystem(const SystemFileSystemOptions& options) : options_(options) {}

  [[nodiscard]] std::error_code OpenForReading(const std::string& path, std::unique_ptr<ReadableFile>* file) override {
    if (path == kStandardStreamPath) {
      if (WasClosedAtStart(StandardStream::kInput)) return LibraryErrorCode(kStandardStreamClosed);
      int fd = -1;
      if (std::error_code e = SpoolStandardInput(&fd)) return e;
      *file = std::make_unique<PosixReadableFile>(fd);
      return {};
    }
    // O_NONBLOCK keeps a FIFO from blocking the open; it is cleared at once,
    // and the library refuses anything that is not a regular file.
    int fd = RetryOnInterrupt([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); });
    if (fd < 0) return LastError();
    ClearNonBlocking(fd);
    *file = std::make_unique<PosixReadableFile>(fd, path);
    return {};
  }

  [[nodiscard]] std::error_code Identify(const std::string& path, FileInfo* info) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return LastError();
    *info = InfoOf(st);
    return {};
  }

  [[nodiscard]] std::error_code CreateTemporaryFor(const std::string& path, uint32_t permissions,
                                                   std::unique_ptr<TemporaryFile>* file) override {
    return CreateTemporary(path, permissions, true, file);
  }

  [[nodiscard]] std::error_code CreateTemporaryInSweptFolder(const std::string& path, uint32_t permissions,
                                                             std::unique_ptr<TemporaryFile>* file) override {
    return CreateTemporary(path, permissions, false, file);
  }

  [[nodiscard]] std::error_code CreateTemporary(const std::string& path, uint32_t permissions, bool sweep,
                                                std::unique_ptr<TemporaryFile>* file) {
    OutputStreamOpener opener;
    struct stat seen {};
    if (const int fd = DescriptorNamedBy(path); fd >= 0) {
      if (std::error_code e = DescriptorOpener(fd, &opener)) return e;
    } else if (WritesThrough(path, &seen)) {
      // Refused now, rather than once the whole output is built.
      if (::access(path.c_str(), W_OK) != 0) return LastError();
      opener = StreamOpenerFor(path, seen);
    }
    if (opener) {
      int fd = -1;
      const std::string folder = TemporaryFolder();
      if (std::error_code e = CreateNameless(folder, &fd)) return e;
      *file = NewStreamOutput(std::make_unique<PosixTemporaryFile>(fd, folder, std::string()), std::move(opener));
      return {};
    }
    // Refused now, rather than once the whole output is built.
    if (std::error_code e = RefuseProtectedOutput(path)) return e;
    const std::string directory = ParentDirectory(path);
    if (sweep) RemoveStaleTemporaries(directory + "/");
    // Set at creation, so that the file is never more open than asked, and
    // masked by the umask as cp masks a copy's. The descriptor is writable
    // whatever the mode, as it comes from the create itself.
    const mode_t mode = permissions & 0777;
    if (options_.anonymousTemporaries) {
      int fd = RetryOnInterrupt([&] { return ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode); });
      if (fd >= 0) {
        // Locked before it has any name: no sweep can ever take it for a dead
        // run's. Nothing else can reach a nameless file, so the lock is never held.
        (void)LockTemporary(fd);
        *file = std::make_unique<PosixTemporaryFile>(fd, directory, std::string());
        return {};
      }
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return LastError();
    }
    return TryUnderFreshName([&] { return directory + "/" + HiddenTemporaryName(); },
                             [&](const std::string& name, std::error_code* error) {
                               const int fd = RetryOnInterrupt([&] {
                                 return ::open(name.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_RDWR | O_CLOEXEC, mode);
                               });
                               if (fd < 0) {
                                 if (errno == EEXIST) return FreshNameTry::kTaken;
                                 *error = LastError();
                                 return FreshNameTry::kFailed;
                               }
                               // Named before it is locked: a sweep in between removes it, and a
                               // fresh name is taken.
                               if (!LockTemporary(fd) || !StillNamed(fd, name)) {
                                 ::close(fd);
                                 return FreshNameTry::kTaken;
                               }
                               *file = std::make_unique<PosixTemporaryFile>(fd, directory, name);
                               return FreshNameTry::kDone;
                             });
  }

  [[nodiscard]] std::error_code IdentifyOutput(const std::string& path, FileInfo* info) override {
    const int fd = DescriptorNamedBy(path);
    if (fd < 0) return Identify(path, info);
    if (std::error_code e = RequireInherited(fd)) return e;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return LastError();
    *info = InfoOf(st);
    return {};
  }

  [[nodiscard]] std::error_code OpenFolder(const std::string& path, std::unique_ptr<Folder>* folder) override {
    int fd = RetryOnInterrupt([&] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) return LastError();
    *folder = std::make_unique<PosixFolder>(fd, path);
    return {};
  }

  [[nodiscard]] std::error_code OpenFolderAsItself(const std::string& path, std::unique_ptr<Folder>* folder) override {
    int fd = RetryOnInterrupt([&] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
    if (fd < 0) {
      const std::error_code e = LastError();
      // O_DIRECTORY may be judged first: a link then fails as "not a folder".
      struct stat st {};
      if (e == std::errc::not_a_directory && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        return std::make_error_code(std::errc::too_many_symbolic_link_levels);
      return e;
    }
    *folder = std::make_unique<PosixFolder>(fd, path);
    return {};
  }

  [[nodiscard]] std::error_code CreateFolder(const std::string& path) override {
    if (::mkdir(path.c_str(), 0777) == 0) return {};
    std::error_code e = LastError();
    struct stat st {};
    if (e == std::errc::file_exists && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return e;
  }

  [[nodiscard]] std::error_code CreateHiddenFolderBeside(const std::string& path, std::unique_ptr<Folder>* folder,
                                                         std::string* folderPath) override {
    const std::string directory = ParentDirectory(path);
    RemoveStaleTemporaries(directory + "/");
    return TryUnderFreshName([&] { return directory + "/" + HiddenNewFolderName(BaseName(path)); },
                             [&](const std::string& name, std::error_code* error) {
                               if (::mkdir(name.c_str(), 0777) != 0) {
                                 if (errno == EEXIST) return FreshNameTry::kTaken;
                                 *error = LastError();
                                 return FreshNameTry::kFailed;
                               }
                               const int fd = RetryOnInterrupt([&] {
                                 return ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                               });
                               // Named before it is locked: a sweep in between may remove it, and a
                               // fresh name is taken.
                               if (fd < 0) {
                                 if (errno == ENOENT) return FreshNameTry::kTaken;
                                 *error = LastError();
                                 return FreshNameTry::kFailed;
                               }
                               if (!LockTemporary(fd) || !StillNamed(fd, name)) {
                                 ::close(fd);
                                 return FreshNameTry::kTaken;
                               }
                               *folder = std::make_unique<PosixFolder>(fd, name);
                               return FreshNameTry::kDone;
                             },
                             folderPath);
  }

  [[nodiscard]] std::error_code ExchangeNames(const std::string& a, const std::string& b) override {
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0) {
      // A file system or a kernel without the exchange.
      if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)
        return std::make_error_code(std::errc::operation_not_supported);
      return LastError();
    }
    // The names have swapped: a sync that fails cannot undo that.
    (void)SyncDirectory(ParentDirectory(b));
    return {};
  }

  [[nodiscard]] std::error_code RemoveEmptyFolder(const std::string& path) override {
    return Checked(::rmdir(path.c_str()));
  }

  [[nodiscard]] std::error_code RenameToFreeName(const std::string& from, const std::string& to) override {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
      if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return LastError();
      // Without RENAME_NOREPLACE a folder can still take only a free name or
      // an empty folder's, never a file's or a full folder's.
      struct stat st {};
      if (::lstat(to.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return std::make_error_code(std::errc::file_exists);
      if (::rename(from.c_str(), to.c_str()) != 0) return LastError();
    }
    // The rename is done: a sync that fails cannot undo it.
    (void)SyncDirectory(ParentDirectory(to));
    return {};
  }

 private:
  SystemFileSystemOptions options_;
};

}  // namespace

FileSystem& SystemFileSystem() {
  static PosixFileSystem system{SystemFileSystemOptions{}};
  return system;
}

std::unique_ptr<FileSystem> NewSystemFileSystem(const SystemFileSystemOptions& options) {
  return std::make_unique<PosixFileSystem>(options);
}

}  // namespace motion

#include "motion/file/posix/change_watch.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

namespace motion {
namespace {

// Everything another writer can do to the file; never what a reader does
// (IN_ACCESS, IN_OPEN, IN_CLOSE_NOWRITE), so the library's own reads and
// other programs' are not taken for changes. IN_CLOSE_WRITE also catches a
// writer whose only writes went through a mapping that it then closed.
constexpr uint32_t kChanges = IN_MODIFY | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF | IN_CLOSE_WRITE;

[[nodiscard]] std::error_code LastError() { return {errno, std::system_category()}; }

struct WatchedFile {
  int users = 0;        // open files of this process that share the watch
  uint64_t events = 0;  // every event on it so far
};

// The process's one inotify instance. Its events are read, and counted per
// watch, whenever a file asks whether it changed.
class WatchRegistry {
 public:
  static WatchRegistry& Get() {
    static WatchRegistry* registry = new WatchRegistry;  // never destroyed: files may outlive statics
    return *registry;
  }

  std::mutex mutex;

  // The instance of this process, made on first use. A child of fork has
  // its parent's descriptor, reading the same events: it makes its own.
  [[nodiscard]] bool EnsureInstance() {
    if (fd_ >= 0 && owner_ == ::getpid()) return true;
    if (fd_ >= 0) ::close(fd_);
    watched_.clear();
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return false;
    owner_ = ::getpid();
    ++instance_;
    return true;
  }

  bool IsCurrent(uint64_t instance) const { return fd_ >= 0 && instance == instance_ && owner_ == ::getpid(); }
  int fd() const { return fd_; }
  uint64_t instance() const { return instance_; }
  WatchedFile& Watched(int wd) { return watched_[wd]; }

  void Release(int wd) {
    auto found = watched_.find(wd);
    if (found == watched_.end() || --found->second.users > 0) return;
    watched_.erase(found);
    ::inotify_rm_watch(fd_, wd);  // its IN_IGNORED is read later, for a watch no longer known
  }

  // Counts every event waiting, without waiting for more.
  [[nodiscard]] std::error_code Drain() {
    alignas(struct inotify_event) char buffer[4096];
    for (;;) {
      ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN) return {};
        return LastError();
      }
      if (got == 0) return {};
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
        if (event->mask & IN_Q_OVERFLOW) {
          // Events were lost: any file may have changed.
          for (auto& [wd, watched] : watched_) ++watched.events;
        } else if (auto found = watched_.find(event->wd); found != watched_.end()) {
          ++found->second.events;
        }
        at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
      }
    }
  }

 private:
  int fd_ = -1;
  pid_t owner_ = 0;
  uint64_t instance_ = 0;
  std::map<int, WatchedFile> watched_;
};

// Whether `path` still leads to the file open as `fd`.
[[nodiscard]] bool LeadsTo(const std::string& path, int fd) {
  struct stat byPath {
  }, byFd{};
  return ::stat(path.c_str(), &byPath) == 0 && ::fstat(fd, &byFd) == 0 && byPath.st_dev == byFd.st_dev &&
         byPath.st_ino == byFd.st_ino;
}

}  // namespace

void PosixChangeWatch::Start(int fd, const std::string& path) {
  Stop();
  changed_ = false;
  WatchRegistry& registry = WatchRegistry::Get();
  std::lock_guard lock(registry.mutex);
  if (!registry.EnsureInstance()) return;
  // The descriptor's link in /proc leads to the open file itself, whatever
  // has happened to its name since.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  int wd = ::inotify_add_watch(registry.fd(), self.c_str(), kChanges);
  bool byName = false;
  if (wd < 0 && errno != ENOSPC) {
    // No /proc, or none this process may read: watch by name, which another
    // file may have taken meanwhile. Out of watches, the name cannot help.
    wd = ::inotify_add_watch(registry.fd(), path.c_str(), kChanges);
    byName = true;
  }
  if (wd < 0) return;
  WatchedFile& watched = registry.Watched(wd);
  ++watched.users;
  wd_ = wd;
  instance_ = registry.instance();
  // Events already waiting came before this watch: they belong to other
  // files of the same inode, and what they changed is in what is read next.
  if (registry.Drain()) changed_ = true;  // cannot tell what came when
  eventsAtStart_ = watched.events;
  if (byName && !LeadsTo(path, fd)) changed_ = true;  // the name moved to another file while it was opened
}

void PosixChangeWatch::Stop() noexcept {
  if (wd_ < 0) return;
  WatchRegistry& registry = WatchRegistry::Get();
  std::lock_guard lock(registry.mutex);
  if (registry.IsCurrent(instance_)) registry.Release(wd_);
  wd_ = -1;
}

std::error_code PosixChangeWatch::Changed(bool* changed) {
  if (!changed_ && wd_ >= 0) {
    WatchRegistry& registry = WatchRegistry::Get();
    std::lock_guard lock(registry.mutex);
    if (!registry.IsCurrent(instance_)) {
      changed_ = true;  // opened before a fork: the watch is on the parent's instance
    } else {
      if (std::error_code e = registry.Drain()) return e;
      changed_ = registry.Watched(wd_).events != eventsAtStart_;
    }
  }
  *changed = changed_;
  return {};
}

}  // namespace motion

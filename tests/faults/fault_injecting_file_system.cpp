#include "tests/faults/fault_injecting_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace faults {

std::string Describe(const Fault& fault) {
  switch (fault.kind) {
    case FaultKind::kShortRead:
      return "short read";
    case FaultKind::kShortWrite:
      return "short write";
    case FaultKind::kErrno:
      break;
  }
  const char* name = strerrorname_np(fault.errnoValue);
  return name ? name : "errno " + std::to_string(fault.errnoValue);
}

void FaultInjectingFileSystem::FailAt(int64_t k, Fault fault) {
  std::lock_guard lock(mutex_);
  faultAt_ = k;
  faultNth_ = 0;
  fault_ = fault;
  faultTook_ = false;
}

void FaultInjectingFileSystem::FailNth(const std::string& operation, int64_t n, Fault fault) {
  std::lock_guard lock(mutex_);
  faultAt_ = 0;
  faultOperation_ = operation;
  faultNth_ = n;
  namedSeen_ = 0;
  fault_ = fault;
  faultTook_ = false;
}

void FaultInjectingFileSystem::Reset() {
  std::lock_guard lock(mutex_);
  operations_ = 0;
  faultAt_ = 0;
  faultNth_ = 0;
  namedSeen_ = 0;
  faultTook_ = false;
  lastRename_ = 0;
  journal_.clear();
  firstThread_ = {};
  severalThreads_ = false;
}

int FaultInjectingFileSystem::Next(const char* operation, FaultKind shortKind, bool* shortDue) {
  std::lock_guard lock(mutex_);
  ++operations_;
  journal_.emplace_back(operation);
  if (operations_ == 1) firstThread_ = std::this_thread::get_id();
  severalThreads_ = severalThreads_ || std::this_thread::get_id() != firstThread_;
  if (hook_) hook_(operations_);
  bool due = operations_ == faultAt_ || (faultNth_ > 0 && faultOperation_ == operation && ++namedSeen_ == faultNth_);
  if (!due) return 0;
  if (fault_.kind == FaultKind::kErrno) {
    faultTook_ = true;
    return fault_.errnoValue;
  }
  if (shortDue && fault_.kind == shortKind) {
    *shortDue = true;
    faultTook_ = true;
  }
  return 0;
}

int FaultInjectingFileSystem::OpenForReading(const std::string& path, int* fd) {
  if (int e = Next("open")) return e;
  return inner_.OpenForReading(path, fd);
}

int FaultInjectingFileSystem::Stat(int fd, motion::FileInfo* info) {
  if (int e = Next("stat")) return e;
  return inner_.Stat(fd, info);
}

int FaultInjectingFileSystem::CreateTemporary(const std::string& directory, int* fd, std::string* name) {
  if (int e = Next("create")) return e;
  if (!namedTemporaries_) return inner_.CreateTemporary(directory, fd, name);
  for (;;) {
    std::string candidate = directory + "/.varkinet-fault" + std::to_string(getpid()) + "-" +
                            std::to_string(++temporariesMade_) + ".tmp";
    int created = ::open(candidate.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_RDWR | O_CLOEXEC, 0666);
    if (created >= 0) {
      *fd = created;
      *name = candidate;
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
}

int FaultInjectingFileSystem::ReadAt(int fd, void* buffer, size_t count, int64_t offset, size_t* done) {
  bool shortDue = false;
  if (int e = Next("read", FaultKind::kShortRead, &shortDue)) return e;
  if (shortDue) {
    // Zero bytes is what the end of the file looks like; it only changes the
    // outcome where the file really holds bytes at this offset.
    struct stat st {};
    bool changes = ::fstat(fd, &st) == 0 && offset < st.st_size;
    std::lock_guard lock(mutex_);
    faultTook_ = changes;
    *done = 0;
    return 0;
  }
  return inner_.ReadAt(fd, buffer, count, offset, done);
}

int FaultInjectingFileSystem::WriteAt(int fd, const void* buffer, size_t count, int64_t offset, size_t* done) {
  bool shortDue = false;
  if (int e = Next("write", FaultKind::kShortWrite, &shortDue)) return e;
  if (shortDue) {
    *done = 0;
    return 0;
  }
  return inner_.WriteAt(fd, buffer, count, offset, done);
}

int FaultInjectingFileSystem::CopyRange(int fromFd, int64_t fromOffset, int toFd, int64_t toOffset, size_t count,
                                        size_t* done) {
  bool shortDue = false;
  if (int e = Next("copy", FaultKind::kShortRead, &shortDue)) return e;
  if (refuseKernelCopy_) {
    std::lock_guard lock(mutex_);
    if (shortDue) faultTook_ = false;  // the refusal decides, not the fault
    return EXDEV;
  }
  // A kernel copy that moves nothing has found the end of its source.
  if (shortDue) {
    *done = 0;
    return 0;
  }
  return inner_.CopyRange(fromFd, fromOffset, toFd, toOffset, count, done);
}

int FaultInjectingFileSystem::Truncate(int fd, int64_t length) {
  if (int e = Next("truncate")) return e;
  return inner_.Truncate(fd, length);
}

int FaultInjectingFileSystem::Sync(int fd) {
  if (int e = Next("sync")) return e;
  return skipRealSyncs_ ? 0 : inner_.Sync(fd);
}

int FaultInjectingFileSystem::Link(int fd, const std::string& path) {
  if (int e = Next("link")) return e;
  return inner_.Link(fd, path);
}

int FaultInjectingFileSystem::Rename(const std::string& from, const std::string& to) {
  if (int e = Next("rename")) return e;
  {
    std::lock_guard lock(mutex_);
    lastRename_ = operations_;
  }
  return inner_.Rename(from, to);
}

int FaultInjectingFileSystem::Remove(const std::string& path) {
  if (int e = Next("remove")) return e;
  if (removalErrno_) return removalErrno_;
  return inner_.Remove(path);
}

int FaultInjectingFileSystem::SyncDirectory(const std::string& directory) {
  if (int e = Next("sync directory")) return e;
  return skipRealSyncs_ ? 0 : inner_.SyncDirectory(directory);
}

int FaultInjectingFileSystem::Close(int fd) {
  int e = Next("close");
  // A close that fails has still released the descriptor, as on Linux.
  int closed = inner_.Close(fd);
  return e ? e : closed;
}

}  // namespace faults

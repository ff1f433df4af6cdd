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
  faultAt_ = k;
  fault_ = fault;
  faultTook_ = false;
}

void FaultInjectingFileSystem::Reset() {
  operations_ = 0;
  faultAt_ = 0;
  faultTook_ = false;
  lastRename_ = 0;
  journal_.clear();
}

int FaultInjectingFileSystem::Next(const char* operation) {
  ++operations_;
  journal_.emplace_back(operation);
  if (hook_) hook_(operations_);
  if (operations_ != faultAt_ || fault_.kind != FaultKind::kErrno) return 0;
  faultTook_ = true;
  return fault_.errnoValue;
}

bool FaultInjectingFileSystem::ShortDue(FaultKind kind) {
  return operations_ == faultAt_ && fault_.kind == kind;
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
  if (int e = Next("read")) return e;
  if (ShortDue(FaultKind::kShortRead)) {
    // Zero bytes is what the end of the file looks like; it only changes the
    // outcome where the file really holds bytes at this offset.
    struct stat st {};
    faultTook_ = ::fstat(fd, &st) == 0 && offset < st.st_size;
    *done = 0;
    return 0;
  }
  return inner_.ReadAt(fd, buffer, count, offset, done);
}

int FaultInjectingFileSystem::WriteAt(int fd, const void* buffer, size_t count, int64_t offset, size_t* done) {
  if (int e = Next("write")) return e;
  if (ShortDue(FaultKind::kShortWrite)) {
    faultTook_ = true;
    *done = 0;
    return 0;
  }
  return inner_.WriteAt(fd, buffer, count, offset, done);
}

int FaultInjectingFileSystem::CopyRange(int fromFd, int64_t fromOffset, int toFd, int64_t toOffset, size_t count,
                                        size_t* done) {
  if (int e = Next("copy")) return e;
  if (refuseKernelCopy_) return EXDEV;
  // A kernel copy that moves nothing has found the end of its source.
  if (ShortDue(FaultKind::kShortRead)) {
    faultTook_ = true;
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
  lastRename_ = operations_;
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

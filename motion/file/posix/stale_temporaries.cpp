// Sweeping a folder for the hidden temporaries of dead runs, and the lock
// that keeps a live run's temporary out of every sweep.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "motion/file/posix/temporary_lock.h"
#include "motion/file/stale_temporaries.h"
#include "motion/file/temporary_name.h"

namespace motion {
namespace {

int FlockWithoutWaiting(int fd) {
  for (;;) {
    int result = ::flock(fd, LOCK_EX | LOCK_NB);
    if (!(result == -1 && errno == EINTR)) return result;
  }
}

// The errors of a file system that has no flock at all.
bool LocksUnsupported(int error) { return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS; }

bool SameInode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

struct DirectoryCloser {
  void operator()(DIR* directory) const { ::closedir(directory); }
};

struct Candidates {
  std::vector<std::string> files;
  std::vector<std::string> folders;
};

Candidates CandidateNames(DIR* directory) {
  Candidates names;
  while (const dirent* entry = ::readdir(directory)) {
    // Only regular files and folders can be ours; an unknown type is looked at later.
    const bool maybeFile = entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN;
    const bool maybeFolder = entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN;
    if (maybeFile && IsHiddenTemporaryName(entry->d_name)) names.files.emplace_back(entry->d_name);
    if (maybeFolder && IsSweptFolderName(entry->d_name)) names.folders.emplace_back(entry->d_name);
  }
  return names;
}

enum class Outcome { kDone, kNoLocks };

// Only the user running the sweep may clear a file away, root included: in
// a shared folder another user's file is theirs, whatever its name says.
bool OwnedByUs(const struct stat& st) { return st.st_uid == ::geteuid(); }

// Removes `name` if it is a regular file of ours that nobody holds locked. The lock
// is held while the name is checked and removed, so that no live run can
// take the file meanwhile: a run creating it either finds the lock taken or,
// taking it after, finds its name gone, and makes another.
Outcome RemoveIfStale(int directoryFd, const std::string& name) {
  struct stat named {};
  // Never opened at all unless a regular file: opening a device can act on it.
  if (::fstatat(directoryFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
      !OwnedByUs(named))
    return Outcome::kDone;
  const int fd = ::openat(directoryFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Outcome::kDone;
  Outcome outcome = Outcome::kDone;
  struct stat opened {};
  if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && SameInode(opened, named) && OwnedByUs(opened)) {
    if (FlockWithoutWaiting(fd) == 0) {
      struct stat again {};
      if (::fstatat(directoryFd, name.c_str(), &again, AT_SYMLINK_NOFOLLOW) == 0 && SameInode(again, opened))
        ::unlinkat(directoryFd, name.c_str(), 0);
    } else if (LocksUnsupported(errno)) {
      outcome = Outcome::kNoLocks;
    }
  }
  ::close(fd);
  return outcome;
}

// Removes the regular files of ours directly in the folder `fd` that a mod
// writer makes (mod.json, record files, hidden temporaries), and nothing
// else. The listing reads its own descriptor; `fd` keeps its lock meanwhile.
void RemoveModFilesIn(int fd) {
  const int listFd = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return;
  std::unique_ptr<DIR, DirectoryCloser> inside(::fdopendir(listFd));
  if (!inside) {
    ::close(listFd);
    return;
  }
  std::vector<std::string> files;
  while (const dirent* entry = ::readdir(inside.get())) {
    struct stat st {};
    const std::string file = entry->d_name;
    if (!IsModFileName(file) && !IsHiddenTemporaryName(file)) continue;
    if (::fstatat(fd, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && OwnedByUs(st))
      files.push_back(file);
  }
  for (const std::string& file : files) ::unlinkat(fd, file.c_str(), 0);
}

// Empties and removes the hidden folder `name` if it is ours and nobody
// holds it locked: a live run holds the folder it writes (see
// CreateHiddenFolderBeside). Only the regular files of ours directly in it
// that a mod writer makes (mod.json, record files, hidden temporaries) are
// removed; anything else there, a user's file added to it included, keeps
// the folder, which then stays.
Outcome RemoveFolderIfStale(int directoryFd, const std::string& name) {
  struct stat named {};
  if (::fstatat(directoryFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(named.st_mode) ||
      !OwnedByUs(named))
    return Outcome::kDone;
  const int fd = ::openat(directoryFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return Outcome::kDone;
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !SameInode(opened, named) || !OwnedByUs(opened)) {
    ::close(fd);
    return Outcome::kDone;
  }
  if (FlockWithoutWaiting(fd) != 0) {
    const Outcome outcome = LocksUnsupported(errno) ? Outcome::kNoLocks : Outcome::kDone;
    ::close(fd);
    return outcome;
  }
  RemoveModFilesIn(fd);
  struct stat again {};
  if (::fstatat(directoryFd, name.c_str(), &again, AT_SYMLINK_NOFOLLOW) == 0 && SameInode(again, opened))
    ::unlinkat(directoryFd, name.c_str(), AT_REMOVEDIR);
  ::close(fd);
  return Outcome::kDone;
}

}  // namespace

bool LockTemporary(int fd) { return FlockWithoutWaiting(fd) == 0 || errno != EWOULDBLOCK; }

bool StillNamed(int fd, const std::string& path) {
  struct stat opened {};
  struct stat named {};
  return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && SameInode(opened, named);
}

void RemoveStaleTemporaries(const std::string& folderPrefix) {
  std::unique_ptr<DIR, DirectoryCloser> directory(::opendir(folderPrefix.c_str()));
  if (!directory) return;
  const int directoryFd = ::dirfd(directory.get());
  const Candidates candidates = CandidateNames(directory.get());
  for (const std::string& name : candidates.files) {
    // Without locks a live run's file looks like a dead one's: remove nothing.
    if (RemoveIfStale(directoryFd, name) == Outcome::kNoLocks) return;
  }
  for (const std::string& name : candidates.folders)
    if (RemoveFolderIfStale(directoryFd, name) == Outcome::kNoLocks) return;
}

}  // namespace motion

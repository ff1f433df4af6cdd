// The narrow layer between the motion library and the operating system.
//
// Every operation is one system-level step and reports failure as an errno
// value (0 on success); short counts come back through the count argument.
// The library talks to files only through this interface, so a test can wrap
// it and make any single operation fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace motion {

struct FileInfo {
  bool isRegular = false;
  bool isDirectory = false;
  int64_t length = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens an existing file for reading only. Never blocks on a FIFO.
  virtual int OpenForReading(const std::string& path, int* fd) = 0;
  virtual int Stat(int fd, FileInfo* info) = 0;

  // Creates an empty file for reading and writing in `directory`, never
  // through an existing name or link. Where the system supports it the file
  // has no name at all (`*name` left empty); otherwise `*name` is its path.
  virtual int CreateTemporary(const std::string& directory, int* fd, std::string* name) = 0;

  virtual int ReadAt(int fd, void* buffer, size_t count, int64_t offset, size_t* done) = 0;
  virtual int WriteAt(int fd, const void* buffer, size_t count, int64_t offset, size_t* done) = 0;

  // Copies inside the kernel. ENOSYS, EXDEV, EINVAL or EOPNOTSUPP mean
  // "not here": the caller falls back to reading and writing.
  virtual int CopyRange(int fromFd, int64_t fromOffset, int toFd, int64_t toOffset, size_t count,
                        size_t* done) = 0;

  virtual int Truncate(int fd, int64_t length) = 0;
  virtual int Sync(int fd) = 0;
  // Starts writing a range of a file out to disk without waiting, so that a
  // later Sync finds less to do. A hint only: Sync still reports any failure.
  virtual void StartWriteback(int /*fd*/, int64_t /*offset*/, int64_t /*count*/) {}

  // Gives an anonymous file (one created without a name) the name `path`,
  // which must not exist yet.
  virtual int Link(int fd, const std::string& path) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  virtual int Remove(const std::string& path) = 0;
  virtual int SyncDirectory(const std::string& directory) = 0;
  virtual int Close(int fd) = 0;
};

// The real file system of the running process.
FileSystem& SystemFileSystem();

// A fresh hidden name in `directory` that says the file is a temporary of
// ours: for when a temporary needs a name of its own.
std::string HiddenTemporaryPath(const std::string& directory);

}  // namespace motion

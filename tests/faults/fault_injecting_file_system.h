// A file system that passes every call through to a real one, counts the
// calls, and makes one chosen call fail: with an errno, or by moving no bytes
// at all (a short read or a short write that the library cannot retry away).
// Calls may come from several threads: the library copies ahead on a helper.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "motion/file_system.h"

namespace faults {

enum class FaultKind { kErrno, kShortRead, kShortWrite };

struct Fault {
  FaultKind kind = FaultKind::kErrno;
  int errnoValue = 0;  // kErrno only
};

std::string Describe(const Fault& fault);

class FaultInjectingFileSystem final : public motion::FileSystem {
 public:
  explicit FaultInjectingFileSystem(motion::FileSystem& inner = motion::SystemFileSystem()) : inner_(inner) {}

  // Where the real system would make an anonymous temporary, make a hidden
  // named one instead, as systems without O_TMPFILE do.
  void UseNamedTemporaries(bool named) { namedTemporaries_ = named; }
  // Answers every kernel copy with EXDEV, so that data moves by read and write.
  void RefuseKernelCopy(bool refuse) { refuseKernelCopy_ = refuse; }

  // Counts and fails syncs as usual but does not flush anything to disk.
  void SkipRealSyncs(bool skip) { skipRealSyncs_ = skip; }

  // Operation `k`, counted from 1 after the last Reset, fails with `fault`.
  void FailAt(int64_t k, Fault fault);
  // The `n`-th operation named `operation` (as in journal()) fails instead:
  // for calls whose place in the overall order depends on thread timing.
  void FailNth(const std::string& operation, int64_t n, Fault fault);
  // Every removal from now on fails with `errnoValue`.
  void FailRemovals(int errnoValue) { removalErrno_ = errnoValue; }
  // Called before each operation with its number, for a test that wants to
  // stop the process at an exact point.
  void OnOperation(std::function<void(int64_t)> hook) { hook_ = std::move(hook); }
  // Zero operations so far, no fault armed.
  void Reset();

  // Read these only while no library call is running.
  int64_t operations() const { return operations_; }
  // Whether the armed fault was reached and changed what the call returned.
  bool faultTook() const { return faultTook_; }
  // The number of the last Rename, the step that gives the output its name.
  int64_t lastRename() const { return lastRename_; }
  // The name of every operation since the last Reset, in order.
  const std::vector<std::string>& journal() const { return journal_; }
  // Whether calls came from more than one thread since the last Reset.
  bool sawSeveralThreads() const { return severalThreads_; }

  int OpenForReading(const std::string& path, int* fd) override;
  int Stat(int fd, motion::FileInfo* info) override;
  int CreateTemporary(const std::string& directory, int* fd, std::string* name) override;
  int ReadAt(int fd, void* buffer, size_t count, int64_t offset, size_t* done) override;
  int WriteAt(int fd, const void* buffer, size_t count, int64_t offset, size_t* done) override;
  int CopyRange(int fromFd, int64_t fromOffset, int toFd, int64_t toOffset, size_t count, size_t* done) override;
  int Truncate(int fd, int64_t length) override;
  int Sync(int fd) override;
  int Link(int fd, const std::string& path) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Remove(const std::string& path) override;
  int SyncDirectory(const std::string& directory) override;
  int Close(int fd) override;

 private:
  // Counts one operation; returns the errno it must fail with, or 0. Sets
  // `*shortDue` when the operation must instead move no bytes.
  int Next(const char* operation, FaultKind shortKind = FaultKind::kErrno, bool* shortDue = nullptr);

  motion::FileSystem& inner_;
  bool namedTemporaries_ = false;
  bool refuseKernelCopy_ = false;
  bool skipRealSyncs_ = false;
  int64_t operations_ = 0;
  std::mutex mutex_;
  int64_t faultAt_ = 0;
  std::string faultOperation_;  // with FailNth: count only operations of this name
  int64_t faultNth_ = 0;
  int64_t namedSeen_ = 0;
  Fault fault_;
  bool faultTook_ = false;
  int removalErrno_ = 0;
  int64_t lastRename_ = 0;
  std::function<void(int64_t)> hook_;
  std::vector<std::string> journal_;
  std::thread::id firstThread_;
  bool severalThreads_ = false;
  int64_t temporariesMade_ = 0;
};

}  // namespace faults

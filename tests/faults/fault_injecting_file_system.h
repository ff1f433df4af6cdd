// A file system that passes every call through to a real one, counts the
// calls on it and on the files it hands out, and makes one chosen call fail:
// with an errno, or by moving no bytes at all (a short read or a short write
// that the library cannot retry away).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "motion/file/file_system.h"
#include "motion/file/file_system_wrapper.h"

namespace faults {

enum class FaultKind { kErrno, kShortRead, kShortWrite };

struct Fault {
  FaultKind kind = FaultKind::kErrno;
  int errnoValue = 0;  // kErrno only
};

std::string Describe(const Fault& fault);

struct FaultOptions {
  // Temporaries are hidden named files, as where the system has no anonymous ones.
  bool namedTemporaries = false;
};

class FaultInjectingFileSystem final : public motion::FileSystemWrapper {
 public:
  explicit FaultInjectingFileSystem(const FaultOptions& options = {});

  // Answers every kernel copy with "not supported", so that data moves by read and write.
  void RefuseKernelCopy(bool refuse) { refuseKernelCopy_ = refuse; }
  // Counts and fails syncs as usual but does not flush anything to disk.
  void SkipRealSyncs(bool skip) { skipRealSyncs_ = skip; }

  // Operation `k`, counted from 1 after the last Reset, fails with `fault`.
  void FailAt(int64_t k, Fault fault);
  // The `n`-th operation named `operation` (as in journal()) fails instead.
  void FailNth(const std::string& operation, int64_t n, Fault fault);
  // From now on, a temporary that has a name on disk cannot be removed: a
  // discard leaves it there and fails with `errnoValue`. 0 turns this off.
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
  // The number of the last Commit, the step that gives the output its name.
  int64_t lastCommit() const { return lastCommit_; }
  // The name of every operation since the last Reset, in order.
  const std::vector<std::string>& journal() const { return journal_; }
  // Whether calls came from more than one thread since the last Reset.
  bool sawSeveralThreads() const { return severalThreads_; }

  std::error_code OpenForReading(const std::string& path, std::unique_ptr<motion::ReadableFile>* file) override;
  std::error_code Identify(const std::string& path, motion::FileInfo* info) override;
  std::error_code CreateTemporaryFor(const std::string& path, uint32_t permissions,
                                     std::unique_ptr<motion::TemporaryFile>* file) override;
  // Counted as "identify": it is the lookup of the output's name.
  std::error_code IdentifyOutput(const std::string& path, motion::FileInfo* info) override;
  std::error_code OpenFolder(const std::string& path, std::unique_ptr<motion::Folder>* folder) override;
  std::error_code CreateFolder(const std::string& path) override;
  std::error_code CreateHiddenFolderBeside(const std::string& path, std::unique_ptr<motion::Folder>* folder,
                                           std::string* folderPath) override;
  std::error_code ReplaceFolder(const std::string& path, const std::string& replacement, std::string* oldPath) override;
  std::error_code RemoveEmptyFolder(const std::string& path) override;
  std::error_code OpenFolderAsItself(const std::string& path, std::unique_ptr<motion::Folder>* folder) override;
  std::error_code RenameToFreeName(const std::string& from, const std::string& to) override;
  std::error_code ExchangeNames(const std::string& a, const std::string& b) override;
  // Runs the one policy of ReplaceFolder over this system's own primitives,
  // so that each of them (the exchange, each rename) is an operation that
  // can fail or stop, as a Windows run's renames can; `refuseExchange` makes
  // the exchange unsupported, as on Windows, so that the two renames run.
  void WatchPrimitivesOfReplace(bool watch, bool refuseExchange) {
    watchPrimitives_ = watch;
    refuseExchange_ = refuseExchange;
  }
  // Operation `k` and every one after it fail with `fault`, as if the run
  // had stopped there: what it leaves is what a kill at that step leaves.
  void StopAt(int64_t k, Fault fault);

  // For the file objects: counts one operation; returns the error it must
  // fail with, if any. Sets `*shortDue` when it must instead move no bytes.
  std::error_code Next(const char* operation, FaultKind shortKind = FaultKind::kErrno, bool* shortDue = nullptr);
  // Settles whether an armed short read changed anything.
  void ShortReadTook(bool took);
  bool refuseKernelCopy() const { return refuseKernelCopy_; }
  bool skipRealSyncs() const { return skipRealSyncs_; }
  int removalErrno() const { return removalErrno_; }

 private:
  std::unique_ptr<motion::FileSystem> named_;  // the real file system without anonymous temporaries
  bool refuseKernelCopy_ = false;
  bool skipRealSyncs_ = false;
  int removalErrno_ = 0;
  std::mutex mutex_;
  int64_t operations_ = 0;
  int64_t faultAt_ = 0;
  std::string faultOperation_;  // with FailNth: count only operations of this name
  int64_t faultNth_ = 0;
  int64_t namedSeen_ = 0;
  Fault fault_;
  bool faultTook_ = false;
  bool watchPrimitives_ = false;
  bool refuseExchange_ = false;
  int64_t stopAt_ = 0;  // 0: never
  int64_t lastCommit_ = 0;
  std::function<void(int64_t)> hook_;
  std::vector<std::string> journal_;
  std::thread::id firstThread_;
  bool severalThreads_ = false;
};

}  // namespace faults

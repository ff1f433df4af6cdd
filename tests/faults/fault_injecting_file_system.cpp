/*
 * Forwards file calls to the real system while counting, journaling and, where a test has armed a
 * fault, failing them. The overrides here ask Next before doing real work; it gives back an error
 * to report or, for reads, writes and copies, marks the transfer as one that moves no bytes.
 * Files, folders and temporaries come back in wrappers that refer to the FaultInjectingFileSystem,
 * so they share its count, journal and armed fault, and it must outlive them. A test calls Reset
 * to count from zero, then arms one fault with FailAt, StopAt or FailNth.
 */
#include "tests/faults/fault_injecting_file_system.h"

#include <cstring>

#include "tests/faults/system_errors.h"
#include "tests/support/hidden_temporaries.h"

namespace faults {
namespace {

// The system category makes an injected error compare equal to a real one with the same number.
std::error_code Errno(int value) { return {value, std::system_category()}; }

// Calls made with the ReadableFileWrapper:: prefix go straight to the real file and are neither
// counted nor failed.
class FaultReadableFile final : public motion::ReadableFileWrapper {
 public:
  FaultReadableFile(std::unique_ptr<motion::ReadableFile> target, FaultInjectingFileSystem& owner)
      : ReadableFileWrapper(std::move(target)), owner_(owner) {}

  std::error_code Stat(motion::FileInfo* info) override {
    if (std::error_code e = owner_.Next("stat")) return e;
    return ReadableFileWrapper::Stat(info);
  }

  std::error_code ReadAt(void* buffer, size_t count, int64_t offset, size_t* done) override {
    bool shortDue = false;
    if (std::error_code e = owner_.Next("read", FaultKind::kShortRead, &shortDue)) return e;
    if (shortDue) {
      // Zero bytes is what the end of the file looks like; it only changes
      // the outcome where the file really holds bytes at this offset.
      motion::FileInfo info;
      // Asks the real file for its length without adding an operation to the count. In a file of
      // 100 bytes, a short read at offset 60 took effect, while one at offset 100 is just the
      // ordinary end and is marked as not taken.
      owner_.ShortReadTook(!ReadableFileWrapper::Stat(&info) && offset < info.length);
      *done = 0;
      return {};
    }
    return ReadableFileWrapper::ReadAt(buffer, count, offset, done);
  }

  std::error_code ChangedSinceOpened(bool* changed) override {
    if (std::error_code e = owner_.Next("changed")) return e;
    return ReadableFileWrapper::ChangedSinceOpened(changed);
  }

  // The real close runs whatever Next says, so an injected failure leaks no handle. If both fail,
  // the injected error is the one reported.
  std::error_code Close() override {
    std::error_code e = owner_.Next("close");
    // A close that fails has still released the file, as on Linux.
    std::error_code closed = ReadableFileWrapper::Close();
    return e ? e : closed;
  }

 private:
  FaultInjectingFileSystem& owner_;
};

// Its files are counted and failed as those opened by path are.
class FaultFolder final : public motion::FolderWrapper {
 public:
  FaultFolder(std::unique_ptr<motion::Folder> target, FaultInjectingFileSystem& owner)
      : FolderWrapper(std::move(target)), owner_(owner) {}

  // Uses the same operation name as opening by path, so FailNth("open", n) counts both kinds
  // together.
  std::error_code OpenForReading(const std::string& name, std::unique_ptr<motion::ReadableFile>* file) override {
    if (std::error_code e = owner_.Next("open")) return e;
    std::unique_ptr<motion::ReadableFile> opened;
    if (std::error_code e = FolderWrapper::OpenForReading(name, &opened)) return e;
    *file = std::make_unique<FaultReadableFile>(std::move(opened), owner_);
    return {};
  }

  std::error_code Stat(motion::FileInfo* info) override {
    if (std::error_code e = owner_.Next("stat")) return e;
    return FolderWrapper::Stat(info);
  }

  std::error_code List(size_t limit, std::vector<motion::FolderEntry>* entries) override {
    if (std::error_code e = owner_.Next("list")) return e;
    return FolderWrapper::List(limit, entries);
  }

  std::error_code RemoveFile(const std::string& name) override {
    if (std::error_code e = owner_.Next("remove")) return e;
    return FolderWrapper::RemoveFile(name);
  }

 private:
  FaultInjectingFileSystem& owner_;
};

class FaultTemporaryFile final : public motion::TemporaryFileWrapper {
 public:
  // `hiddenName` is the path the temporary has on disk, "" if it has none.
  FaultTemporaryFile(std::unique_ptr<motion::TemporaryFile> target, std::string hiddenName,
                     FaultInjectingFileSystem& owner)
      : TemporaryFileWrapper(std::move(target)), hiddenName_(std::move(hiddenName)), owner_(owner) {}

  // A short write reports success with zero bytes done and leaves the file untouched; the caller
  // has to notice from `done`.
  std::error_code WriteAt(const void* buffer, size_t count, int64_t offset, size_t* done) override {
    bool shortDue = false;
    if (std::error_code e = owner_.Next("write", FaultKind::kShortWrite, &shortDue)) return e;
    if (shortDue) {
      *done = 0;
      return {};
    }
    return TemporaryFileWrapper::WriteAt(buffer, count, offset, done);
  }

  std::error_code CopyFrom(motion::ReadableFile& source, int64_t sourceOffset, int64_t offset, size_t count,
                           size_t* done) override {
    // A copy answers to kShortRead, not kShortWrite, because running out of source is what stops
    // it early.
    bool shortDue = false;
    if (std::error_code e = owner_.Next("copy", FaultKind::kShortRead, &shortDue)) return e;
    if (owner_.refuseKernelCopy()) {
      // Next has already marked the fault as taken, so the mark is withdrawn here. An errno fault
      // has returned before this point and does win over the refusal.
      if (shortDue) owner_.ShortReadTook(false);  // the refusal decides, not the fault
      return std::make_error_code(std::errc::operation_not_supported);
    }
    // A kernel copy that moves nothing has found the end of its source.
    if (shortDue) {
      *done = 0;
      return {};
    }
    return TemporaryFileWrapper::CopyFrom(source, sourceOffset, offset, count, done);
  }

  std::error_code StartWriteback(int64_t offset, int64_t count) override {
    if (std::error_code e = owner_.Next("writeback")) return e;
    // With real syncs skipped the call still passes through Next, so the journal and the numbering
    // of operations stay the same and the fault can still land here.
    return owner_.skipRealSyncs() ? std::error_code() : TemporaryFileWrapper::StartWriteback(offset, count);
  }

  std::error_code Sync() override {
    if (std::error_code e = owner_.Next("sync")) return e;
    return owner_.skipRealSyncs() ? std::error_code() : TemporaryFileWrapper::Sync();
  }

  std::error_code Commit(const std::string& path) override {
    // An injected failure returns before the real commit, so the output keeps its earlier contents
    // and the temporary remains uncommitted for Discard to deal with.
    if (std::error_code e = owner_.Next("commit")) return e;
    return TemporaryFileWrapper::Commit(path);
  }

  std::error_code Discard(std::string* leftover) override {
    // The error is kept rather than returned at once, because the real discard below has to run in
    // any case to let go of the file.
    std::error_code e = owner_.Next("discard");
    // Empty when there is no temporary name to leave behind: the file was committed, or it never
    // had a name on disk.
    const std::string name = IsCommitted() ? std::string() : hiddenName_;
    if (owner_.removalErrno() && !name.empty()) {
      // A removal that fails: the file stays where it is. Set it aside
      // under a second name while the real discard removes the first.
      const std::string aside = name + ".aside";
      // If no second name can be made, the simulated removal failure is dropped and the ordinary
      // discard below runs instead.
      if (LinkAside(name, aside)) {
        // The removal's failure is the one this fault stands for, told below.
        (void)TemporaryFileWrapper::Discard(leftover);
        // The real discard has to come first, since it frees the name that the file moves back to.
        // `leftover` is set after it, so that whatever the discard wrote there is replaced by the
        // path that really remains.
        MoveBack(aside, name);
        *leftover = name;
        return e ? e : Errno(owner_.removalErrno());
      }
    }
    // A discard that fails has still closed the file, as close does on Linux.
    std::error_code discarded = TemporaryFileWrapper::Discard(leftover);
    return e ? e : discarded;
  }

  std::error_code CopyAccessFrom(motion::ReadableFile& model) override {
    if (std::error_code e = owner_.Next("access")) return e;
    return TemporaryFileWrapper::CopyAccessFrom(model);
  }

 private:
  std::string hiddenName_;
  FaultInjectingFileSystem& owner_;
};

}  // namespace

std::string Describe(const Fault& fault) {
  switch (fault.kind) {
    case FaultKind::kShortRead:
      return "short read";
    case FaultKind::kShortWrite:
      return "short write";
    case FaultKind::kErrno:
      break;
  }
  // Only kErrno faults get here, the one kind whose errnoValue means anything.
  return ErrorName(fault.errnoValue);
}

FaultInjectingFileSystem::FaultInjectingFileSystem(const FaultOptions& options)
    : FileSystemWrapper(motion::SystemFileSystem()) {
  // Without this option named_ stays empty, and CreateTemporaryFor uses the wrapped system
  // instead.
  if (options.namedTemporaries) named_ = motion::NewSystemFileSystem({.anonymousTemporaries = false});
}

// Arms a single fault at operation k and disarms the other two ways of choosing one. The count is
// not restarted, so k is measured from the last Reset, or from construction.
void FaultInjectingFileSystem::FailAt(int64_t k, Fault fault) {
  std::lock_guard lock(mutex_);
  faultAt_ = k;
  faultNth_ = 0;
  stopAt_ = 0;
  fault_ = fault;
  faultTook_ = false;
}

// Every operation from k on is due to fail, not just one: with k = 5, operations 5, 6, 7 and so
// on, clean-up included. This resembles a device that has gone away for good.
void FaultInjectingFileSystem::StopAt(int64_t k, Fault fault) {
  std::lock_guard lock(mutex_);
  faultAt_ = 0;
  faultNth_ = 0;
  stopAt_ = k;
  fault_ = fault;
  faultTook_ = false;
}

// Counts only operations of the given name, starting from this call: FailNth("read", 2) in a run
// of open, read, stat, read fails the fourth operation.
void FaultInjectingFileSystem::FailNth(const std::string& operation, int64_t n, Fault fault) {
  std::lock_guard lock(mutex_);
  faultAt_ = 0;
  stopAt_ = 0;
  faultOperation_ = operation;
  faultNth_ = n;
  namedSeen_ = 0;
  fault_ = fault;
  faultTook_ = false;
}

// Disarms any fault as well as clearing the counts, so call it before arming. The hook and the
// options are left as they were.
void FaultInjectingFileSystem::Reset() {
  std::lock_guard lock(mutex_);
  operations_ = 0;
  faultAt_ = 0;
  faultNth_ = 0;
  stopAt_ = 0;
  namedSeen_ = 0;
  faultTook_ = false;
  lastCommit_ = 0;
  journal_.clear();
  firstThread_ = {};
  severalThreads_ = false;
}

// The one gate that operations pass through. An error returned means the caller must skip the real
// work; an empty one with `shortDue` set means it should move no bytes. Callers with no short form
// leave `shortDue` out.
std::error_code FaultInjectingFileSystem::Next(const char* operation, FaultKind shortKind, bool* shortDue) {
  std::lock_guard lock(mutex_);
  ++operations_;
  // Recorded before the hook runs and before the fault is decided, so a hook can read its own
  // operation from the back of the journal, and failed operations are listed too.
  journal_.emplace_back(operation);
  if (operations_ == 1) firstThread_ = std::this_thread::get_id();
  // Once a second thread has been seen this stays true until Reset.
  severalThreads_ = severalThreads_ || std::this_thread::get_id() != firstThread_;
  if (std::strcmp(operation, "commit") == 0) lastCommit_ = operations_;
  // The hook runs with mutex_ held, so operations on other threads wait until it returns. It comes
  // before the real work: a process killed here has not yet performed the operation.
  if (hook_) hook_(operations_);
  // operations_ is at least 1 here, so a faultAt_ of 0 never matches. namedSeen_ goes up only when
  // the name matches, which relies on the order of the && terms.
  bool due = operations_ == faultAt_ || (faultNth_ > 0 && faultOperation_ == operation && ++namedSeen_ == faultNth_) ||
             (stopAt_ > 0 && operations_ >= stopAt_);
  if (!due) return {};
  if (fault_.kind == FaultKind::kErrno) {
    faultTook_ = true;
    return Errno(fault_.errnoValue);
  }
  // A short fault due at an operation that cannot come up short, or only in the other direction,
  // does nothing and leaves faultTook_ false. The sweeps use that to skip the case.
  if (shortDue && fault_.kind == shortKind) {
    *shortDue = true;
    faultTook_ = true;
  }
  return {};
}

// Lets a wrapper correct the mark set by Next once it knows whether the short transfer made a
// difference. It takes the lock itself, so it must be called after Next has returned.
void FaultInjectingFileSystem::ShortReadTook(bool took) {
  std::lock_guard lock(mutex_);
  faultTook_ = took;
}

std::error_code FaultInjectingFileSystem::OpenForReading(const std::string& path,
                                                         std::unique_ptr<motion::ReadableFile>* file) {
  // The fault is decided before the real open, so an injected failure opens nothing and leaves
  // `file` unset.
  if (std::error_code e = Next("open")) return e;
  std::unique_ptr<motion::ReadableFile> opened;
  if (std::error_code e = FileSystemWrapper::OpenForReading(path, &opened)) return e;
  *file = std::make_unique<FaultReadableFile>(std::move(opened), *this);
  return {};
}

std::error_code FaultInjectingFileSystem::Identify(const std::string& path, motion::FileInfo* info) {
  if (std::error_code e = Next("identify")) return e;
  return FileSystemWrapper::Identify(path, info);
}

// Shares the name "identify" with the method above, so FailNth counts the two together.
std::error_code FaultInjectingFileSystem::IdentifyOutput(const std::string& path, motion::FileInfo* info) {
  if (std::error_code e = Next("identify")) return e;
  return FileSystemWrapper::IdentifyOutput(path, info);
}

std::error_code FaultInjectingFileSystem::CreateTemporaryFor(const std::string& path, uint32_t permissions,
                                                             std::unique_ptr<motion::TemporaryFile>* file) {
  if (std::error_code e = Next("create")) return e;
  std::unique_ptr<motion::TemporaryFile> created;
  std::error_code e;
  // The creation runs inside this helper so that the path of the new temporary can be found. Its
  // error comes out through `e`, which is checked only afterwards.
  std::string hiddenName = testing_support::HiddenTemporaryMadeBy(path, [&] {
    e = named_ ? named_->CreateTemporaryFor(path, permissions, &created)
               : FileSystemWrapper::CreateTemporaryFor(path, permissions, &created);
  });
  if (e) return e;
  *file = std::make_unique<FaultTemporaryFile>(std::move(created), std::move(hiddenName), *this);
  return {};
}

std::error_code FaultInjectingFileSystem::OpenFolder(const std::string& path, std::unique_ptr<motion::Folder>* folder) {
  if (std::error_code e = Next("open folder")) return e;
  std::unique_ptr<motion::Folder> opened;
  if (std::error_code e = FileSystemWrapper::OpenFolder(path, &opened)) return e;
  *folder = std::make_unique<FaultFolder>(std::move(opened), *this);
  return {};
}

std::error_code FaultInjectingFileSystem::OpenFolderAsItself(const std::string& path,
                                                             std::unique_ptr<motion::Folder>* folder) {
  if (std::error_code e = Next("open folder")) return e;
  std::unique_ptr<motion::Folder> opened;
  if (std::error_code e = FileSystemWrapper::OpenFolderAsItself(path, &opened)) return e;
  *folder = std::make_unique<FaultFolder>(std::move(opened), *this);
  return {};
}

std::error_code FaultInjectingFileSystem::RenameToFreeName(const std::string& from, const std::string& to) {
  if (std::error_code e = Next("rename")) return e;
  return FileSystemWrapper::RenameToFreeName(from, to);
}

std::error_code FaultInjectingFileSystem::CreateFolder(const std::string& path) {
  if (std::error_code e = Next("create folder")) return e;
  return FileSystemWrapper::CreateFolder(path);
}

std::error_code FaultInjectingFileSystem::CreateHiddenFolderBeside(const std::string& path,
                                                                   std::unique_ptr<motion::Folder>* folder,
                                                                   std::string* folderPath) {
  if (std::error_code e = Next("create folder")) return e;
  std::unique_ptr<motion::Folder> created;
  if (std::error_code e = FileSystemWrapper::CreateHiddenFolderBeside(path, &created, folderPath)) return e;
  *folder = std::make_unique<FaultFolder>(std::move(created), *this);
  return {};
}

std::error_code FaultInjectingFileSystem::ReplaceFolder(const std::string& path, const std::string& replacement,
                                                        std::string* oldPath) {
  if (std::error_code e = Next("replace folder")) return e;
  // The qualified call runs the base class's own version rather than the wrapped system's, so
  // virtual calls it makes on this object come back through the overrides here and are counted.
  if (watchPrimitives_) return FileSystem::ReplaceFolder(path, replacement, oldPath);
  return FileSystemWrapper::ReplaceFolder(path, replacement, oldPath);
}

std::error_code FaultInjectingFileSystem::ExchangeNames(const std::string& a, const std::string& b) {
  if (std::error_code e = Next("exchange")) return e;
  // The refusal comes after Next, so a refused exchange is still journaled and an injected error
  // takes precedence over it.
  if (refuseExchange_) return std::make_error_code(std::errc::operation_not_supported);
  return FileSystemWrapper::ExchangeNames(a, b);
}

std::error_code FaultInjectingFileSystem::RemoveEmptyFolder(const std::string& path) {
  // Distinct from the "remove" of files inside a folder: FailNth compares whole names, so a fault
  // set for one never hits the other.
  if (std::error_code e = Next("remove folder")) return e;
  return FileSystemWrapper::RemoveEmptyFolder(path);
}

}  // namespace faults

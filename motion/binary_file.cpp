/*
 * Reads and writes one file at explicit offsets through a FileSystem, throwing IoError when an
 * operation fails. A file is either opened for reading, or created as a temporary in the directory
 * of its final path, filled, and moved to that path by Commit. Until that rename, Discard, which
 * the destructor also runs, closes the descriptor and removes the temporary's name if it has one,
 * so abandoned output does not replace what stood at the path. A negative descriptor means nothing
 * is open.
 */
#include "motion/binary_file.h"

#include <cerrno>
#include <memory>

#include "motion/error.h"

namespace motion {
namespace {

constexpr size_t kCopyBlock = size_t{1} << 20;
// Kernel copies go in steps of this size, each handed to the disk as soon as
// it is done, so that the device writes while the next step is copied instead
// of all at once in the final sync.
constexpr int64_t kKernelCopyStep = int64_t{16} << 20;

// These errors mean the kernel cannot copy between these files, so reading and writing may still
// work; CopyFrom throws on others.
bool KernelCannotCopy(int errnoValue) {
  return errnoValue == ENOSYS || errnoValue == EXDEV || errnoValue == EINVAL ||
         errnoValue == EOPNOTSUPP;
}

}  // namespace

// "a/b/out.dat" gives "a/b", "/out.dat" gives "/" and "out.dat" gives ".".
std::string ParentDirectory(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

BinaryFile::~BinaryFile() { Discard(); }

void BinaryFile::Fail(int errnoValue) const { throw IoError(ErrorCodeFromErrno(errnoValue)); }

int64_t BinaryFile::OpenExisting() {
  int fd = -1;
  if (int e = system_->OpenForReading(path_, &fd)) Fail(e);
  fd_ = fd;
  FileInfo info;
  int e = system_->Stat(fd_, &info);
  // The order matters: the information is looked at only if Stat succeeded, and a directory gets
  // its own error before the broader test for a regular file.
  int refusal = e ? ErrorCodeFromErrno(e)
                : info.isDirectory ? ErrorCodeFromErrno(EISDIR)
                : !info.isRegular ? kNotRegularFile
                : info.length > kMaxFileLength ? kFileTooLarge
                                               : 0;
  if (refusal) {
    // The descriptor is already held, so it is closed before throwing.
    Discard();
    throw IoError(refusal);
  }
  return info.length;
}

void BinaryFile::CreateForReplacing() {
  int fd = -1;
  // May stay empty: the temporary is then anonymous, and Commit has to link it under a name first.
  std::string name;
  if (int e = system_->CreateTemporary(ParentDirectory(path_), &fd, &name)) Fail(e);
  fd_ = fd;
  temporary_ = true;
  temporaryName_ = name;
}

int64_t BinaryFile::Length() {
  if (fd_ < 0) throw IoError(kFileNotOpen);
  FileInfo info;
  if (int e = system_->Stat(fd_, &info)) Fail(e);
  return info.length;
}

size_t BinaryFile::ReadSomeAt(void* buffer, size_t count, int64_t offset) {
  if (fd_ < 0) throw IoError(kFileNotOpen);
  size_t total = 0;
  while (total < count) {
    size_t done = 0;
    if (int e = system_->ReadAt(fd_, static_cast<char*>(buffer) + total, count - total,
                                offset + static_cast<int64_t>(total), &done))
      Fail(e);
    // Zero bytes is the end of the file; the caller gets the short count, which ReadExactAt turns
    // into an error.
    if (done == 0) break;
    total += done;
  }
  return total;
}

void BinaryFile::ReadExactAt(void* buffer, size_t count, int64_t offset) {
  if (ReadSomeAt(buffer, count, offset) != count) throw IoError(kReadBeyondEnd);
}

void BinaryFile::WriteExactAt(const void* buffer, size_t count, int64_t offset) {
  if (fd_ < 0) throw IoError(kFileNotOpen);
  size_t total = 0;
  while (total < count) {
    size_t done = 0;
    if (int e = system_->WriteAt(fd_, static_cast<const char*>(buffer) + total, count - total,
                                 offset + static_cast<int64_t>(total), &done))
      Fail(e);
    // A write that stores nothing has run out of room.
    if (done == 0) throw IoError(kDiskFull);
    total += done;
  }
}

void BinaryFile::CopyFrom(BinaryFile& source, int64_t sourceOffset, int64_t offset, int64_t count) {
  if (fd_ < 0 || source.fd_ < 0) throw IoError(kFileNotOpen);
  // Offsets and count advance with each step, so the fallback goes on where the kernel stopped. Of
  // 40 MiB, if the first 16 MiB step succeeds and the second is refused, CopyByReading copies the
  // last 24 MiB. The flag stays false, so later calls skip the kernel attempt.
  while (count > 0 && kernelCopyWorks_) {
    size_t done = 0;
    size_t step = static_cast<size_t>(std::min<int64_t>(count, kKernelCopyStep));
    int e = system_->CopyRange(source.fd_, sourceOffset, fd_, offset, step, &done);
    if (e && KernelCannotCopy(e)) {
      kernelCopyWorks_ = false;
      break;
    }
    if (e) Fail(e);
    // The source ended early; without this the loop would never finish.
    if (done == 0) throw IoError(kReadBeyondEnd);
    system_->StartWriteback(fd_, offset, static_cast<int64_t>(done));
    sourceOffset += static_cast<int64_t>(done);
    offset += static_cast<int64_t>(done);
    count -= static_cast<int64_t>(done);
  }
  if (count > 0) CopyByReading(source, sourceOffset, offset, count);
}

void BinaryFile::CopyByReading(BinaryFile& source, int64_t sourceOffset, int64_t offset, int64_t count) {
  auto block = std::make_unique<char[]>(kCopyBlock);
  while (count > 0) {
    size_t step = static_cast<size_t>(std::min<int64_t>(count, kCopyBlock));
    source.ReadExactAt(block.get(), step, sourceOffset);
    WriteExactAt(block.get(), step, offset);
    sourceOffset += static_cast<int64_t>(step);
    offset += static_cast<int64_t>(step);
    count -= static_cast<int64_t>(step);
  }
}

void BinaryFile::Truncate(int64_t length) {
  if (fd_ < 0) throw IoError(kFileNotOpen);
  if (int e = system_->Truncate(fd_, length)) Fail(e);
}

void BinaryFile::Commit() {
  if (fd_ < 0 || !temporary_) throw IoError(kFileNotOpen);
  // The data must reach the disk before the rename, or a crash could leave the final name on
  // incomplete contents.
  if (int e = system_->Sync(fd_)) Fail(e);
  if (temporaryName_.empty()) {
    // An anonymous file can only be linked under a free name; it then takes
    // the final name by rename, which replaces an earlier output atomically.
    std::string name;
    // Starts as EEXIST so that the loop is entered; a name already taken leads to another try, up
    // to 100, and any other result ends it.
    int e = EEXIST;
    for (int attempt = 0; attempt < 100 && e == EEXIST; ++attempt) {
      name = HiddenTemporaryPath(ParentDirectory(path_));
      e = system_->Link(fd_, name);
    }
    if (e) Fail(e);
    temporaryName_ = name;
  }
  if (int e = system_->Rename(temporaryName_, path_)) Fail(e);
  // Cleared only once the rename has succeeded: before that a failure leaves the name for Discard
  // to remove. If the directory sync below throws, the new file is already at its path.
  temporary_ = false;
  temporaryName_.clear();
  if (int e = system_->SyncDirectory(ParentDirectory(path_))) Fail(e);
}

// Can be called again without harm, as the state is reset. A failed close does not stop the
// removal, and the first error is the one returned.
int BinaryFile::Discard() noexcept {
  int first = 0;
  if (fd_ >= 0) {
    first = system_->Close(fd_);
    fd_ = -1;
  }
  if (temporary_ && !temporaryName_.empty()) {
    int e = system_->Remove(temporaryName_);
    // Keeps the path of a temporary that could not be removed, since the name itself is cleared
    // below.
    if (e) leftover_ = temporaryName_;
    if (!first) first = e;
  }
  temporary_ = false;
  temporaryName_.clear();
  return first;
}

}  // namespace motion

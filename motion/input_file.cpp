/*
 * Opens one regular file, reads it at given offsets and turns open and read failures into errors
 * that name its path. Open keeps the file's FileInfo, and ChangedSinceOpened compares a fresh one
 * with it. Close drops both, after which a read throws kFileNotOpen.
 */
#include "motion/input_file.h"

#include "motion/error.h"
#include "motion/read_loop.h"

namespace motion {

void InputFile::Open(FileSystem& system, const std::string& path) {
  Close();
  path_ = path;
  kernelCopyRefused_ = false;
  if (std::error_code e = system.OpenForReading(path, &file_)) {
    file_.reset();
    throw SystemError(e).NamingFile(path);
  }
  FileInfo info;
  std::error_code e = file_->Stat(&info);
  // The first test that holds decides, so `info` is not consulted after a failed Stat; a length of
  // exactly kMaxFileLength passes.
  int refusal = e                  ? ErrorCodeFromSystem(e)
                : info.isDirectory ? ErrorCodeFromSystem(std::make_error_code(std::errc::is_a_directory))
                : !info.isRegular  ? kNotRegularFile
                : info.length > kMaxFileLength ? kFileTooLarge
                                               : 0;
  if (refusal) {
    Close();
    throw IoError(refusal).NamingFile(path);
  }
  info_ = info;
}

size_t InputFile::ReadSomeAt(void* buffer, size_t count, int64_t offset) {
  if (!file_) throw IoError(kFileNotOpen);
  try {
    return ReadUpTo(*file_, buffer, count, offset);
  } catch (...) {
    RethrowNamingFile(path_);
  }
}

void InputFile::ReadExactAt(void* buffer, size_t count, int64_t offset) {
  if (ReadSomeAt(buffer, count, offset) != count) throw IoError(kReadBeyondEnd).NamingFile(path_);
}

// `checkFailure` is written only when a check fails, so the caller must pass it clear; false with
// it set means unknown, not unchanged.
bool InputFile::ChangedSinceOpened(std::error_code* checkFailure) noexcept {
  if (!file_) return false;
  bool changed = false;
  if (std::error_code e = file_->ChangedSinceOpened(&changed)) {
    *checkFailure = e;
    return false;
  }
  if (changed) return true;
  FileInfo now;
  if (std::error_code e = file_->Stat(&now)) {
    *checkFailure = e;
    return false;
  }
  return !SameAndUnchanged(now, info_);
}

std::error_code InputFile::Close() noexcept {
  if (!file_) return {};
  std::error_code e = file_->Close();
  file_.reset();
  info_ = FileInfo();
  return e;
}

}  // namespace motion

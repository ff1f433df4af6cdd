/*
 * Opens, checks, shares, reads and closes a read-only input. Open hands the new file to Adopt,
 * which accepts it only after its checks, and the information recorded then is what
 * ChangedSinceOpened later compares against. Reads go through ReadSomeAt, which also moves the
 * progress meter.
 */
#include "motion/file/input_file.h"

#include "motion/error.h"
#include "motion/file/read_loop.h"

namespace motion {

void InputFile::Open(FileSystem& system, const std::string& path) {
  // A file only read loses nothing when its close fails: the one open before goes quietly.
  (void)Close();
  path_ = path;
  std::unique_ptr<ReadableFile> file;
  if (std::error_code e = system.OpenForReading(path, &file)) throw SystemError(e).NamingFile(path);
  Adopt(std::move(file), path);
}

void InputFile::Adopt(std::unique_ptr<ReadableFile> file, const std::string& path) {
  (void)Close();  // as in Open
  path_ = path;
  kernelCopyRefused_ = false;
  file_ = std::move(file);
  FileInfo info;
  std::error_code e = file_->Stat(&info);
  // The order matters: after a failed Stat the info means nothing, and a directory, being no
  // regular file either, would otherwise be reported as kNotRegularFile. A length of 2147483647
  // passes; 2147483648 is refused.
  int refusal = e                              ? ErrorCodeFromSystem(e)
                : info.isDirectory             ? ErrorCodeFromSystem(std::make_error_code(std::errc::is_a_directory))
                : !info.isRegular              ? kNotRegularFile
                : info.length > kMaxFileLength ? kFileTooLarge
                                               : 0;
  if (refusal) {
    (void)Close();  // the refusal is the failure to tell
    throw IoError(refusal).NamingFile(path);
  }
  info_ = info;
  // Progress counting does not carry over to a new file, so CountProgressIn has to be called after
  // Open or Adopt.
  meter_ = nullptr;
}

// `other` must be a different object, because the Close below would drop the file before it is
// copied.
void InputFile::Share(const InputFile& other) {
  (void)Close();  // as in Open
  file_ = other.file_;
  path_ = other.path_;
  info_ = other.info_;
  kernelCopyRefused_ = other.kernelCopyRefused_;
}

size_t InputFile::ReadSomeAt(void* buffer, size_t count, int64_t offset) {
  if (!file_) throw IoError(kFileNotOpen);
  try {
    const size_t got = ReadUpTo(*file_, buffer, count, offset);
    // Reports the end position, not an amount: 4096 bytes read at 8192 report 12288.
    Walked(offset + static_cast<int64_t>(got));
    return got;
  } catch (...) {
    RethrowNamingFile(path_);
  }
}

void InputFile::ReadExactAt(void* buffer, size_t count, int64_t offset) {
  if (ReadSomeAt(buffer, count, offset) != count) throw IoError(kReadBeyondEnd).NamingFile(path_);
}

// False means either unchanged or not checkable. `*checkFailure` is written only on failure, so
// the caller clears it beforehand.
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
  // With two sharers, the first to close only drops its reference and reports success; the second
  // closes the file and gets any failure.
  std::error_code e = file_.use_count() == 1 ? file_->Close() : std::error_code();
  file_.reset();
  info_ = FileInfo();
  return e;
}

}  // namespace motion

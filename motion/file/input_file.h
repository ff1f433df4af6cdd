// A file the library only reads: the database or a replacement. Exact-count
// reads raise IoError the moment the file layer reports a failure.
//
// Threads: ReadSomeAt and ReadExactAt may run on several threads at once,
// also while an OutputFile::CopyFrom copies from this file on another (the
// writer's helper thread copies the database as the walk reads it); the
// progress they report goes to an atomic meter. Everything else (Open,
// Adopt, Share, Close, CountProgressIn, ChangedSinceOpened) wants one thread
// at a time and no read in flight.
//
// Failure: Open and Adopt raise IoError and leave the object closed; a
// failed read raises IoError naming the path, and the file stays open.
// Close and ChangedSinceOpened are noexcept and report through their result.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <system_error>

#include "motion/file/file_system.h"
#include "motion/file/progress_meter.h"

namespace motion {

// Files reach 2 GiB at most, as positions in the format are 32-bit signed.
inline constexpr int64_t kMaxFileLength = (int64_t{1} << 31) - 1;

class InputFile {
 public:
  // Opens `path` for reading only and takes its length. Refuses what is not
  // a regular file, and files of 2 GiB or more.
  void Open(FileSystem& system, const std::string& path);
  // The same checks for `file`, opened already, which it takes; `path` names
  // it in errors.
  void Adopt(std::unique_ptr<ReadableFile> file, const std::string& path);
  // Reads the very file `other` has open, which stays open: a file that
  // stands in several places is opened once and read through each.
  void Share(const InputFile& other);
  [[nodiscard]] bool IsOpen() const { return file_ != nullptr; }
  const std::string& path() const { return path_; }
  // The length found when the file was opened.
  int64_t length() const { return info_.length; }
  // What the file was when it was opened.
  const FileInfo& info() const { return info_; }
  ReadableFile& file() { return *file_; }

  // Reads up to `count` bytes; fewer only at the end of the file.
  [[nodiscard]] size_t ReadSomeAt(void* buffer, size_t count, int64_t offset);
  void ReadExactAt(void* buffer, size_t count, int64_t offset);

  // Counts every read and copy of this file in `meter`'s `slot` from now
  // on (see ProgressMeter); a null meter counts nothing.
  void CountProgressIn(ProgressMeter* meter, int slot) {
    meter_ = meter;
    meterSlot_ = slot;
  }
  // The bytes up to `position` have been walked by other means than a read
  // (a copy in the kernel).
  void Walked(int64_t position) noexcept {
    if (meter_) meter_->Reached(meterSlot_, position);
  }

  // Whether the platform said it cannot copy from this file in the kernel:
  // asked once per file, as one source may sit on another file system.
  bool kernelCopyRefused() const { return kernelCopyRefused_; }
  void RefuseKernelCopy() { kernelCopyRefused_ = true; }

  // Whether the open file may have changed since it was opened: what the
  // platform's watch saw, or a size or time that moved. A check that fails
  // says no and puts its failure in `*checkFailure`.
  [[nodiscard]] bool ChangedSinceOpened(std::error_code* checkFailure) noexcept;

  // Closes without raising; returns the failure, if any. The path is kept.
  // A file shared with another InputFile is closed with the last of them.
  [[nodiscard]] std::error_code Close() noexcept;

 private:
  std::shared_ptr<ReadableFile> file_;
  std::string path_;
  FileInfo info_;
  bool kernelCopyRefused_ = false;
  ProgressMeter* meter_ = nullptr;
  int meterSlot_ = -1;
};

}  // namespace motion

// One file of the file set: a path, an open descriptor, and exact-count
// operations that raise IoError the moment the system reports a failure.
#pragma once

#include <cstdint>
#include <string>

#include "motion/file_system.h"

namespace motion {

// Files reach 2 GiB at most, as positions in the format are 32-bit signed.
inline constexpr int64_t kMaxFileLength = (int64_t{1} << 31) - 1;

class BinaryFile {
 public:
  explicit BinaryFile(FileSystem& system) : system_(&system) {}
  ~BinaryFile();
  BinaryFile(const BinaryFile&) = delete;
  BinaryFile& operator=(const BinaryFile&) = delete;

  // Names the file; nothing on disk is touched until it is opened.
  void Attach(const std::string& path) { path_ = path; }
  const std::string& path() const { return path_; }
  bool IsOpen() const { return fd_ >= 0; }
  // True from CreateForReplacing until Commit gives the file its name.
  bool IsTemporary() const { return temporary_; }

  // Opens the attached path for reading only and returns its length. Refuses
  // what is not a regular file, and files of 2 GiB or more.
  int64_t OpenExisting();

  // Creates the file that will become the attached path: an empty temporary
  // in the same folder, given the attached name only by Commit.
  void CreateForReplacing();

  int64_t Length();
  void ReadExactAt(void* buffer, size_t count, int64_t offset);
  // Reads up to `count` bytes; fewer only at the end of the file.
  size_t ReadSomeAt(void* buffer, size_t count, int64_t offset);
  void WriteExactAt(const void* buffer, size_t count, int64_t offset);
  // Appends `count` bytes of `source` from `sourceOffset` at `offset`, in the
  // kernel where it can. A source that ends early is a short read.
  void CopyFrom(BinaryFile& source, int64_t sourceOffset, int64_t offset, int64_t count);
  void Truncate(int64_t length);

  // Makes a file from CreateForReplacing durable and gives it the attached
  // name in one step, replacing whatever held that name.
  void Commit();

  // Closes without raising and removes a temporary that was never committed.
  // Returns the first failure's errno, or 0.
  int Discard() noexcept;
  // The path of a temporary that Discard could not remove, once; then empty.
  std::string TakeLeftover() { return std::move(leftover_); }

 private:
  [[noreturn]] void Fail(int errnoValue) const;
  void CopyByReading(BinaryFile& source, int64_t sourceOffset, int64_t offset, int64_t count);

  FileSystem* system_;
  std::string path_;
  int fd_ = -1;
  bool temporary_ = false;       // created by CreateForReplacing, not yet committed
  std::string temporaryName_;    // empty while the temporary has no name at all
  std::string leftover_;         // a temporary whose removal failed
  bool kernelCopyWorks_ = true;  // cleared once the kernel says it cannot copy here
};

// The folder a path's file lives in: "." for a bare name.
std::string ParentDirectory(const std::string& path);

}  // namespace motion

// Reading the database field by field at a current position, through one
// block buffer, so that walking millions of records costs few system calls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "motion/file/input_file.h"

namespace motion {

class DatabaseCursor {
 public:
  // Reads `file` from `position` on.
  DatabaseCursor(InputFile& file, int64_t position) : file_(&file), position_(position) {}
  int64_t position() const { return position_; }
  const std::string& path() const { return file_->path(); }
  // Bytes between the position and the end of the file.
  int64_t remaining() const { return file_->length() - position_; }
  void MoveTo(int64_t position) { position_ = position; }

  // Reads exactly `count` bytes and advances; fewer left is a short read.
  void Read(void* destination, size_t count);
  uint32_t ReadWord();
  // The next `count` bytes, at most 1 MiB, in the cursor's own buffer, and
  // advances: no copy for a caller that only looks. Valid until the next
  // call; fewer left is a short read.
  const unsigned char* View(size_t count);
  // Advances past `count` bytes that nobody needs to look at, without
  // reading them. They must lie inside the file.
  void Skip(int64_t count);

 private:
  InputFile* file_;
  int64_t position_;
  std::unique_ptr<unsigned char[]> buffer_;
  size_t bufferSize_ = 0;
  int64_t bufferStart_ = 0;
  size_t bufferFill_ = 0;
};

// A cursor on the first record, past the motion section word at
// `motionSection`: every walk of the records starts here. A file that ends
// inside that word fails here, as a short read.
DatabaseCursor CursorAtFirstRecord(InputFile& file, int64_t motionSection);

}  // namespace motion

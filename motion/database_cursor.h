// Reading the database field by field at a current position, through one
// block buffer, so that walking millions of records costs few system calls.
#pragma once

#include <cstdint>
#include <memory>

#include "motion/binary_file.h"

namespace motion {

class DatabaseCursor {
 public:
  // Reads `file`, whose length is `length`, from `position` on.
  void Reset(BinaryFile* file, int64_t length, int64_t position);
  int64_t position() const { return position_; }
  int64_t length() const { return length_; }
  void MoveTo(int64_t position) { position_ = position; }

  // Reads exactly `count` bytes and advances; fewer left is a short read.
  void Read(void* destination, size_t count);
  // Advances past `count` bytes that nobody needs to look at. They must lie
  // inside the file; whoever copies them later reads them for real.
  void Skip(int64_t count);

 private:
  BinaryFile* file_ = nullptr;
  int64_t length_ = 0;
  int64_t position_ = 0;
  std::unique_ptr<unsigned char[]> buffer_;
  int64_t bufferStart_ = 0;
  size_t bufferFill_ = 0;
};

}  // namespace motion

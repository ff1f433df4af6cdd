/*
 * Serves reads of any size from one block buffer, refilled from the current position when that
 * position lies outside it, so moving about within the block costs no system call.
 */
#include "motion/database_cursor.h"

#include <cstring>

#include "motion/error.h"
#include "motion/format.h"

namespace motion {
namespace {
constexpr size_t kBufferSize = size_t{1} << 20;
}

void DatabaseCursor::Read(void* destination, size_t count) {
  auto* out = static_cast<unsigned char*>(destination);
  // A read may span refills: with a full block from 0 and position 1048574, a word takes two
  // bytes, refills at 1048576 and takes two more.
  while (count > 0) {
    int64_t bufferEnd = bufferStart_ + static_cast<int64_t>(bufferFill_);
    if (position_ < bufferStart_ || position_ >= bufferEnd) {
      if (!buffer_) buffer_ = std::make_unique<unsigned char[]>(kBufferSize);
      bufferStart_ = position_;
      // Emptied first, so that if the read raises, old bytes cannot pass for those at the new
      // start.
      bufferFill_ = 0;
      bufferFill_ = file_->ReadSomeAt(buffer_.get(), kBufferSize, position_);
      if (bufferFill_ == 0) throw IoError(kReadBeyondEnd);
      bufferEnd = bufferStart_ + static_cast<int64_t>(bufferFill_);
    }
    size_t available = static_cast<size_t>(bufferEnd - position_);
    size_t step = count < available ? count : available;
    std::memcpy(out, buffer_.get() + (position_ - bufferStart_), step);
    out += step;
    count -= step;
    position_ += static_cast<int64_t>(step);
  }
}

uint32_t DatabaseCursor::ReadWord() {
  unsigned char bytes[4];
  Read(bytes, sizeof bytes);
  return LoadWord(bytes);
}

void DatabaseCursor::Skip(int64_t count) {
  // Checked before moving, so a refused skip leaves the position as it was.
  if (count > remaining()) throw IoError(kReadBeyondEnd);
  position_ += count;
}

}  // namespace motion

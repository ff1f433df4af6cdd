/*
 * Serves reads from one buffer, allocated on first use, that holds the file's bytes from
 * bufferStart_ for bufferFill_ bytes. Moving the position leaves the buffer alone; Read and View
 * compare the two and refill from the position when the bytes they need are not there. Short steps
 * back or forth can therefore cost no system call.
 */
#include "motion/format/database_cursor.h"
#include "motion/file/uninitialized_array.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "motion/error.h"
#include "motion/format/layout.h"

namespace motion {
namespace {
constexpr int64_t kBufferSize = int64_t{1} << 20;
}

void DatabaseCursor::Read(void* destination, size_t count) {
  auto* out = static_cast<unsigned char*>(destination);
  while (count > 0) {
    int64_t bufferEnd = bufferStart_ + static_cast<int64_t>(bufferFill_);
    if (position_ < bufferStart_ || position_ >= bufferEnd) {
      if (!buffer_) {
        // No larger than the file needs, and not zeroed first: a small
        // database should not pay for clearing a whole buffer.
        bufferSize_ = static_cast<size_t>(std::clamp<int64_t>(remaining(), 1, kBufferSize));
        buffer_ = UninitializedArray<unsigned char>(bufferSize_);
      }
      bufferStart_ = position_;
      // Emptied before the read, so that if it throws, old bytes can't pass for those at the new
      // bufferStart_.
      bufferFill_ = 0;
      bufferFill_ = file_->ReadSomeAt(buffer_.get(), bufferSize_, position_);
      if (bufferFill_ == 0) throw IoError(kReadBeyondEnd).NamingFile(path());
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

const unsigned char* DatabaseCursor::View(size_t count) {
  // A view must be contiguous, so all of it has to be in the buffer. With bytes 0 to 99 held, a
  // view of 20 at 90 refills from 90 and fetches the last ten again, where Read would copy ten and
  // then refill.
  if (!buffer_ || position_ < bufferStart_ ||
      position_ + static_cast<int64_t>(count) > bufferStart_ + static_cast<int64_t>(bufferFill_)) {
    if (static_cast<int64_t>(count) > remaining()) throw IoError(kReadBeyondEnd).NamingFile(path());
    if (!buffer_) {
      bufferSize_ = static_cast<size_t>(std::clamp<int64_t>(remaining(), 1, kBufferSize));
      buffer_ = UninitializedArray<unsigned char>(bufferSize_);
    }
    // The buffer keeps its first size, so a larger view could never be completed.
    if (count > bufferSize_) throw std::length_error("a view larger than the cursor's buffer");
    bufferStart_ = position_;
    bufferFill_ = 0;
    // One read may return fewer bytes than asked for, so this repeats until the view is covered;
    // whatever comes beyond it serves later calls.
    while (bufferFill_ < count) {
      const size_t got = file_->ReadSomeAt(buffer_.get() + bufferFill_, bufferSize_ - bufferFill_,
                                           position_ + static_cast<int64_t>(bufferFill_));
      if (got == 0) throw IoError(kReadBeyondEnd).NamingFile(path());
      bufferFill_ += got;
    }
  }
  const unsigned char* bytes = buffer_.get() + (position_ - bufferStart_);
  position_ += static_cast<int64_t>(count);
  return bytes;
}

uint32_t DatabaseCursor::ReadWord() {
  unsigned char bytes[4];
  Read(bytes, sizeof bytes);
  // The lowest byte comes first: 01 02 00 00 is 513.
  return LoadWord(bytes);
}

DatabaseCursor CursorAtFirstRecord(InputFile& file, int64_t motionSection) {
  DatabaseCursor cursor(file, motionSection);
  cursor.Skip(FirstRecordOffset(motionSection) - motionSection);  // the word must be there
  return cursor;
}

void DatabaseCursor::Skip(int64_t count) {
  // Skipping exactly to the end is allowed; the next read of a byte then fails.
  if (count > remaining()) throw IoError(kReadBeyondEnd).NamingFile(path());
  position_ += count;
}

}  // namespace motion

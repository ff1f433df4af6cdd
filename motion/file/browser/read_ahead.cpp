#include "motion/file/browser/read_ahead.h"

#include <algorithm>
#include <cstring>

#include "motion/file/uninitialized_array.h"

namespace motion::browser {
namespace {

// Enough to make the round trips' cost small beside the bytes', and held
// once per open file.
constexpr size_t kMaxWindow = size_t{16} << 20;

}  // namespace

std::error_code ReadAhead::Read(void* buffer, size_t count, int64_t offset, size_t* done) {
  *done = 0;
  const int64_t heldEnd = heldStart_ + static_cast<int64_t>(heldLength_);
  if (offset >= heldStart_ && offset < heldEnd) {
    *done = std::min(count, static_cast<size_t>(heldEnd - offset));
    std::memcpy(buffer, held_.get() + (offset - heldStart_), *done);
    next_ = offset + static_cast<int64_t>(*done);
    return {};
  }
  // A jump reads only what is asked: a look at a size word or a name
  // should not cost a slice of megabytes.
  window_ = offset == next_ ? std::min(kMaxWindow, std::max(window_, count) * 2) : 0;
  if (count >= window_) {
    const std::error_code e = composition_.Read(buffer, count, offset, done);
    next_ = offset + static_cast<int64_t>(*done);
    return e;
  }
  if (capacity_ < window_) {
    held_.reset();  // not both at once
    held_ = UninitializedArray<unsigned char>(window_);
    capacity_ = window_;
  }
  heldLength_ = 0;
  size_t got = 0;
  if (const std::error_code e = composition_.Read(held_.get(), window_, offset, &got)) return e;
  heldStart_ = offset;
  heldLength_ = got;
  if (got == 0) return {};
  return Read(buffer, count, offset, done);
}

}  // namespace motion::browser

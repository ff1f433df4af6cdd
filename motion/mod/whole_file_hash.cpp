/*
 * Hashes a file strictly front to back while callers hand over pieces they have read, with
 * ReadThrough filling any gap before a piece and, in Finish, the rest.
 */
#include "motion/mod/whole_file_hash.h"
#include "motion/file/uninitialized_array.h"

#include <algorithm>

namespace motion::mod {
namespace {
constexpr int64_t kBlock = int64_t{1} << 20;
}

void WholeFileHash::Take(const void* data, size_t size, int64_t offset) {
  const int64_t end = offset + static_cast<int64_t>(size);
  if (end <= hashed_) return;
  ReadThrough(offset);
  // With hashed_ at 100, 50 bytes taken at offset 80 end at 130: the first 20 are skipped and 30
  // hashed.
  hasher_.Update(static_cast<const unsigned char*>(data) + (hashed_ - offset), static_cast<size_t>(end - hashed_));
  hashed_ = end;
}

DatabaseSummary WholeFileHash::Finish() {
  ReadThrough(file_.length());
  return {file_.length(), hasher_.Digest()};
}

void WholeFileHash::ReadThrough(int64_t end) {
  if (hashed_ >= end) return;
  if (!block_) block_ = UninitializedArray<unsigned char>(kBlock);
  while (hashed_ < end) {
    const auto step = static_cast<size_t>(std::min(kBlock, end - hashed_));
    file_.ReadExactAt(block_.get(), step, hashed_);
    hasher_.Update(block_.get(), step);
    hashed_ += static_cast<int64_t>(step);
  }
}

}  // namespace motion::mod

/*
 * Runs each chunk through the record scanner and a running whole-file hash, saving the hash state
 * before it so that SameChunk can replay that chunk alone.
 */
#include "motion/mod/database_scan.h"

#include <algorithm>
#include <stdexcept>

#include "motion/format/layout.h"

namespace motion::mod {

DatabaseScan::DatabaseScan(const FrontPart& front, int64_t fileLength)
    : fileLength_(fileLength), records_(FirstRecordOffset(front.motionSection), front.nameCount, fileLength) {}

void DatabaseScan::Feed(const unsigned char* data, size_t size, int64_t offset) {
  const auto count = static_cast<int64_t>(size);
  if (offset != fed_ || count > fileLength_ - offset) throw std::logic_error("a scan's chunk out of order");
  // An empty chunk would share its offset with the next one and hide it from SameChunk's search.
  if (size == 0) return;
  auto before = std::make_unique<Hasher>();
  before->CopyFrom(whole_);
  records_.Feed(data, size, offset);
  whole_.Update(data, size);
  chunks_.push_back({offset, count, std::move(before), whole_.Digest()});
  fed_ += count;
}

std::optional<DatabaseSummary> DatabaseScan::summary() const {
  if (fed_ != fileLength_) return std::nullopt;
  return DatabaseSummary{fileLength_, whole_.Digest()};
}

bool DatabaseScan::SameChunk(const unsigned char* data, size_t size, int64_t offset) const {
  const auto at = std::lower_bound(chunks_.begin(), chunks_.end(), offset,
                                   [](const Chunk& chunk, int64_t o) { return chunk.offset < o; });
  // With chunks at 0 and 100, offset 40 finds the one at 100 and is refused.
  if (at == chunks_.end() || at->offset != offset || at->size != static_cast<int64_t>(size)) return false;
  Hasher again;
  // Works on a copy, so that the saved state serves later checks too.
  again.CopyFrom(*at->before);
  again.Update(data, size);
  return again.Digest() == at->after;
}

}  // namespace motion::mod

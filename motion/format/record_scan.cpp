/*
 * Finds where records start from file bytes handed over in chunks, decoding record heads and
 * passing over bodies. Feed gathers a head in head_, takes the record's end from it and hands that
 * to Arrive, which makes it the next start and offers it to the index. The scan stops for good
 * once the last record is walked or one does not fit the file.
 */
#include "motion/format/record_scan.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace motion {

const RecordCheckpoint* RecordIndex::Before(int64_t number) const {
  // The search gives the first checkpoint past number, so the one before it is the answer: with
  // checkpoints at 0, 4096 and 8192, 5000 gives 4096. The pointer goes into the vector, and a
  // later Reached may invalidate it.
  const auto after = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), number,
                                      [](int64_t n, const RecordCheckpoint& c) { return n < c.number; });
  return after == checkpoints_.begin() ? nullptr : &*(after - 1);
}

void RecordIndex::Reached(int64_t number, int64_t offset) {
  if (!checkpoints_.empty()) {
    const RecordCheckpoint& last = checkpoints_.back();
    if (number - last.number < kRecordStep && offset - last.offset < kByteStep) return;
  }
  checkpoints_.push_back({number, offset});
}

RecordScanner::RecordScanner(int64_t firstRecord, uint32_t recordCount, int64_t fileLength)
    : recordCount_(recordCount), fileLength_(fileLength), recordStart_(firstRecord), index_(firstRecord, fileLength) {
  Arrive(firstRecord);
}

// Record walked() starts at `offset`, every record before it inside the file.
void RecordScanner::Arrive(int64_t offset) {
  recordStart_ = offset;
  headFill_ = 0;
  // Tested before the offset, so a scan of zero records is done and not broken.
  if (done()) return;
  if (offset > fileLength_) {
    broken_ = true;
    return;
  }
  index_.Reached(walked_, offset);
}

void RecordScanner::Feed(const unsigned char* data, size_t size, int64_t offset) {
  if (offset > fed_) throw std::logic_error("a chunk fed past the bytes fed so far");
  const int64_t end = offset + static_cast<int64_t>(size);
  // Skips bytes already fed, which would otherwise enter head_ twice.
  int64_t at = std::max(offset, fed_);
  fed_ = std::max(fed_, end);
  while (at < end && !finished()) {
    if (at < recordStart_) {  // inside a record's body: nothing there decides a length
      at = std::min(end, recordStart_);
      continue;
    }
    // Every byte from recordStart_ up to `at` is in head_.
    const size_t need = headFill_ >= kRecordFixedPartSize && IsLongForm(head_) ? kMaxRecordHeadSize
                                                                               : kRecordFixedPartSize;
    const size_t take = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(need - headFill_), end - at));
    std::memcpy(head_ + headFill_, data + (at - offset), take);
    headFill_ += take;
    at += static_cast<int64_t>(take);
    if (headFill_ < need) continue;
    // headFill_ stays as it is, so the next pass adds only the remaining bytes, from this chunk or
    // a later one.
    if (need == kRecordFixedPartSize && IsLongForm(head_)) continue;  // the tail's words come next
    const RecordLayout record = RecordFromHead(head_, recordStart_);
    if (record.end() > fileLength_) {
      broken_ = true;
      break;
    }
    ++walked_;
    Arrive(record.end());
  }
  // A head the file ends inside.
  if (fed_ >= fileLength_ && !finished()) broken_ = true;
}

}  // namespace motion

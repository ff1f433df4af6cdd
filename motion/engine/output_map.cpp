/*
 * Grows a list of contiguous segments at its end and finds bytes in it by binary search. Add and
 * Close both begin with the database bytes since databaseEnd_, and Append moves outputEnd_ on.
 * Records must come in ascending file order, with Close last.
 */
#include "motion/engine/output_map.h"

#include <algorithm>
#include <string>

#include "motion/error.h"

namespace motion {

void OutputMap::Pass(int64_t position) noexcept { passed_ = std::max(passed_, position); }

OutputSegment OutputMap::DatabaseSegmentUpTo(int64_t limit) const {
  return {SegmentSource::kDatabase, 0, databaseEnd_, outputEnd_, std::max<int64_t>(0, limit - databaseEnd_)};
}

void OutputMap::Append(const OutputSegment& segment) {
  // Adjacent chosen records or an empty replacement give zero length; skipping those keeps each
  // outputOffset distinct for SegmentAt.
  if (segment.length == 0) return;
  segments_.push_back(segment);
  outputEnd_ += segment.length;
}

void OutputMap::Add(const SplicePiece& piece) {
  if (piece.recordOffset < passed_ || piece.recordOffset < databaseEnd_)
    throw Error(kInternalError, ErrorText(kInternalError) + ": a chosen record at byte " +
                                    std::to_string(piece.recordOffset) + " was found after the walk had passed byte " +
                                    std::to_string(std::max(passed_, databaseEnd_)));
  // Room for both segments first, so that nothing below fails and the map
  // moves on whole or not at all. The room grows by doubling: reserving just
  // two more would copy the list on every record.
  if (segments_.capacity() - segments_.size() < 2)
    segments_.reserve(std::max<size_t>(segments_.size() + 2, segments_.capacity() * 2));
  Append(DatabaseSegmentUpTo(piece.recordOffset));
  // outputEnd_ already counts the segment above: a first record at 100, length 20, replaced by 50
  // bytes, fills output 100 to 150 and leaves databaseEnd_ at 120.
  Append({SegmentSource::kReplacement, piece.choice, 0, outputEnd_, piece.replacementLength});
  databaseEnd_ = piece.recordEnd();
}

void OutputMap::Follow(const OutputMap& ahead) {
  // This map's segments are a prefix of ahead's; the insert can fail, so it precedes the plain
  // assignments.
  segments_.insert(segments_.end(), ahead.segments_.begin() + static_cast<std::ptrdiff_t>(segments_.size()),
                   ahead.segments_.end());
  databaseEnd_ = ahead.databaseEnd_;
  outputEnd_ = ahead.outputEnd_;
  passed_ = ahead.passed_;
}

void OutputMap::Close(int64_t databaseLength) {
  Append(DatabaseSegmentUpTo(databaseLength));
  databaseEnd_ = std::max(databaseEnd_, databaseLength);
}

const OutputSegment* OutputMap::SegmentAt(int64_t offset) const {
  const auto after =
      std::upper_bound(segments_.begin(), segments_.end(), offset,
                       [](int64_t at, const OutputSegment& segment) { return at < segment.outputOffset; });
  // No segment starts at or before offset: the map is empty or offset negative.
  if (after == segments_.begin()) return nullptr;
  const OutputSegment& segment = *(after - 1);
  return offset < segment.outputEnd() ? &segment : nullptr;
}

}  // namespace motion

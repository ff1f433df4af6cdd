/*
 * Edits and reads a map of parts keyed by file offset, which lie end to end from 0 to `length_`.
 * Put keeps them so: it fills a gap, cuts the parts at both ends of the new stretch, drops what
 * lies between and joins neighbours that continue one another. PutFrom is a row of Puts of trimmed
 * pieces. Read walks the parts in order, copying held bytes itself and getting a Blob's through
 * ReadBlob.
 */
#include "motion/file/browser/composition.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "motion/file/browser/blob_reads.h"

namespace motion::browser {
namespace {

// Bytes held here are joined while they stay this small: a size word next
// to the few bytes written before it, not a copy of the database.
constexpr int64_t kMaxJoinedBytes = int64_t{64} * 1024;

}  // namespace

Composition Composition::OfBlob(int32_t blob, int64_t length) {
  Composition composition;
  // An empty Blob gets no part, as a part of length 0 would share its key with whatever is put
  // there next.
  if (length > 0) composition.parts_.emplace(0, ComposedPart{blob, nullptr, 0, length});
  composition.length_ = length;
  return composition;
}

// The right half refers to the same Blob or bytes, further in. A part at 100 of length 50 with
// `sourceOffset` 10, cut at 120, becomes 20 bytes at 100 from 10 and 30 bytes at 120 from 30. An
// offset on a part's edge or past the end cuts nothing, so no empty part arises.
void Composition::SplitAt(int64_t offset) {
  auto after = parts_.upper_bound(offset);
  if (after == parts_.begin()) return;
  auto part = std::prev(after);
  const int64_t start = part->first;
  ComposedPart& left = part->second;
  if (offset <= start || offset >= start + left.length) return;
  ComposedPart right = left;
  const int64_t cut = offset - start;
  right.sourceOffset += cut;
  right.length -= cut;
  left.length = cut;
  parts_.emplace_hint(after, offset, std::move(right));
}

void Composition::JoinWithPrevious(std::map<int64_t, ComposedPart>::iterator part) {
  if (part == parts_.begin()) return;
  auto previous = std::prev(part);
  ComposedPart& before = previous->second;
  const ComposedPart& next = part->second;
  if (previous->first + before.length != part->first) return;
  if (!before.HoldsBytes() && before.blob == next.blob && before.sourceOffset + before.length == next.sourceOffset) {
    before.length += next.length;
    parts_.erase(part);
  } else if (before.HoldsBytes() && next.HoldsBytes() && before.length + next.length <= kMaxJoinedBytes) {
    // A new string, not an append in place: other parts, here or in another composition, may share
    // the old one.
    auto joined = std::make_shared<std::string>(before.bytes->substr(static_cast<size_t>(before.sourceOffset),
                                                                     static_cast<size_t>(before.length)));
    joined->append(*next.bytes, static_cast<size_t>(next.sourceOffset), static_cast<size_t>(next.length));
    before = ComposedPart{-1, std::move(joined), 0, before.length + next.length};
    parts_.erase(part);
  }
}

void Composition::Put(int64_t offset, ComposedPart part) {
  if (part.length <= 0) return;
  // The zeros go in at `length_` itself, so this nests only one deep. With a length of 10 and an
  // offset of 14, four zeros land at 10 first.
  if (offset > length_)
    Put(length_, {-1, std::make_shared<std::string>(static_cast<size_t>(offset - length_), '\0'), 0, offset - length_});
  const int64_t end = offset + part.length;
  SplitAt(offset);
  SplitAt(end);
  // After the two cuts no part straddles `offset` or `end`, so whole parts can go.
  parts_.erase(parts_.lower_bound(offset), parts_.lower_bound(end));
  auto placed = parts_.emplace(offset, std::move(part)).first;
  length_ = std::max(length_, end);
  auto next = std::next(placed);
  // This join erases at most `next`, so `placed` is still valid for the one below, which may erase
  // it.
  if (next != parts_.end()) JoinWithPrevious(next);
  JoinWithPrevious(placed);
}

int64_t Composition::PutFrom(const Composition& source, int64_t sourceOffset, int64_t offset, int64_t count) {
  const int64_t end = std::min(source.length_, sourceOffset + count);
  if (sourceOffset >= end) return 0;
  // Taken first, then put: `source` may be this very composition.
  std::vector<std::pair<int64_t, ComposedPart>> taken;
  auto part = source.parts_.upper_bound(sourceOffset);
  if (part != source.parts_.begin()) --part;
  for (; part != source.parts_.end() && part->first < end; ++part) {
    // Trims the part to the stretch asked for. Copying 10 bytes from 120 to 0, out of a part at
    // 100 of length 50, gives a piece 20 further into its source, of length 10, put at 0.
    const int64_t from = std::max(part->first, sourceOffset);
    const int64_t to = std::min(part->first + part->second.length, end);
    if (from >= to) continue;
    ComposedPart piece = part->second;
    piece.sourceOffset += from - part->first;
    piece.length = to - from;
    taken.emplace_back(offset + (from - sourceOffset), std::move(piece));
  }
  for (auto& [at, piece] : taken) Put(at, std::move(piece));
  return end - sourceOffset;
}

std::error_code Composition::Read(void* buffer, size_t count, int64_t offset, size_t* done) const {
  *done = 0;
  if (offset < 0) return std::make_error_code(std::errc::invalid_argument);
  auto* into = static_cast<unsigned char*>(buffer);
  // The part that holds `offset` is the last one starting at or before it. At or past the end the
  // loop does not run, and the read succeeds with 0 bytes.
  auto part = parts_.upper_bound(offset);
  if (part != parts_.begin()) --part;
  int64_t at = offset;
  const int64_t end = std::min(length_, offset + static_cast<int64_t>(count));
  for (; at < end && part != parts_.end(); ++part) {
    const int64_t partEnd = part->first + part->second.length;
    if (partEnd <= at) continue;
    const int64_t within = at - part->first;
    const size_t wanted = static_cast<size_t>(std::min(partEnd, end) - at);
    const ComposedPart& piece = part->second;
    if (piece.HoldsBytes()) {
      std::memcpy(into + (at - offset), piece.bytes->data() + piece.sourceOffset + within, wanted);
    } else {
      size_t got = 0;
      if (const std::error_code e =
              ReadBlob(piece.blob, into + (at - offset), wanted, piece.sourceOffset + within, &got))
        return e;
      if (got < wanted) {  // the Blob is shorter than when it was picked: a short read, as of a truncated file
        at += static_cast<int64_t>(got);
        break;
      }
    }
    at += static_cast<int64_t>(wanted);
  }
  *done = static_cast<size_t>(at - offset);
  return {};
}

}  // namespace motion::browser

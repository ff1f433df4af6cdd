/*
 * Serves reads of Blobs from bytes handed over beforehand, and throws NeedBytes for the first
 * stretch that is missing. Give stores the bytes that answer such a request, so that the same Read
 * or Keep, made again, gets further. Bytes lie in two places: ranges by Blob, which never overlap
 * and which Release clears, and one kept stretch in a single buffer, which outlives Release once
 * it is whole. Requests grow while reads run on and are cut short before anything already held.
 */
#include <algorithm>
#include <cstring>
#include <iterator>

#include "motion/file/browser/blob_reads.h"
#include "motion/file/need_bytes.h"

namespace motion::browser {

// The end only moves down, so a later, longer answer does not raise it again.
void GivenBytes::NoteEnd(int32_t blob, int64_t end) {
  Blob& held = blobs_[blob];
  held.end = std::min(held.end, end);
}

void GivenBytes::Give(int32_t blob, int64_t offset, std::string bytes, int64_t asked) {
  const int64_t got = static_cast<int64_t>(bytes.size());
  // Fewer bytes than asked for mean that the Blob ends there. The nested calls below pass the
  // exact size of their piece as `asked`, so they note no end.
  if (got < asked) NoteEnd(blob, offset + got);
  // What lies in the stretch being kept goes there, the rest to the ranges.
  if (blob == kept_.blob && !kept_.whole) {
    const int64_t from = std::max(offset, kept_.from);
    const int64_t to = std::min(offset + got, kept_.from + static_cast<int64_t>(kept_.bytes.size()));
    if (from < to) {
      std::memcpy(kept_.bytes.data() + (from - kept_.from), bytes.data() + (from - offset),
                  static_cast<size_t>(to - from));
      NoteKept(from, to);
      // With 100 to 200 being kept, bytes for 50 to 250 fill the room, and 200 to 250 and 50 to
      // 100 are given again as pieces of their own. The tail must be taken first, as the resize
      // below cuts it off.
      if (to < offset + got) Give(blob, to, bytes.substr(static_cast<size_t>(to - offset)), offset + got - to);
      if (from > offset) {
        bytes.resize(static_cast<size_t>(from - offset));
        Give(blob, offset, std::move(bytes), from - offset);
      }
      return;
    }
  }
  Blob& held = blobs_[blob];
  // Only what is not held already: a request never overlaps a range given,
  // but a Blob may be given twice over in a test or after a short read.
  int64_t from = offset;
  int64_t to = offset + got;
  auto next = held.ranges.upper_bound(from);
  if (next != held.ranges.begin()) {
    const auto before = std::prev(next);
    from = std::max(from, before->first + static_cast<int64_t>(before->second.size()));
  }
  // With 0 to 10 and 20 to 30 held, bytes for 5 to 25 are trimmed to 10 to 20. Those for 5 to 40
  // are trimmed alike: what lies past the next range is dropped, and a read that needs it asks
  // again.
  if (next != held.ranges.end()) to = std::min(to, next->first);
  if (from >= to) return;
  if (from > offset || to < offset + got)
    bytes = bytes.substr(static_cast<size_t>(from - offset), static_cast<size_t>(to - from));
  held_ += to - from;
  held.ranges.emplace(from, std::move(bytes));
}

void GivenBytes::Release() {
  blobs_.clear();
  held_ = 0;
  lastBlob_ = -1;
  lastEnd_ = -1;
  window_ = kWindow;
  // A stretch still being filled goes too; only a whole one stays.
  if (!kept_.whole) DropKept();
}

// Null unless the whole length fits in a stretch still being filled. Writing there is not enough:
// the bytes count as given only after NoteKept. The pointer holds until the buffer is resized,
// replaced or dropped.
unsigned char* GivenBytes::KeptRoomFor(int32_t blob, int64_t offset, int64_t length) {
  if (blob != kept_.blob || kept_.whole || offset < kept_.from ||
      offset + length > kept_.from + static_cast<int64_t>(kept_.bytes.size()))
    return nullptr;
  return reinterpret_cast<unsigned char*>(kept_.bytes.data()) + (offset - kept_.from);
}

void GivenBytes::NoteKept(int64_t from, int64_t to) {
  std::map<int64_t, int64_t>& given = kept_.given;
  // Merged with every stretch it touches.
  auto at = given.upper_bound(from);
  // Steps back to a stretch that reaches `from`, even if it only touches it. With 0 to 10 and 20
  // to 30 given, noting 10 to 20 leaves the single stretch 0 to 30. KeptEndFrom relies on this, as
  // it looks at one stretch only.
  if (at != given.begin() && std::prev(at)->second >= from) --at;
  while (at != given.end() && at->first <= to) {
    from = std::min(from, at->first);
    to = std::max(to, at->second);
    at = given.erase(at);
  }
  given.emplace(from, to);
}

int64_t GivenBytes::bytesKept() const {
  if (kept_.whole) return static_cast<int64_t>(kept_.bytes.size());
  int64_t kept = 0;
  for (const auto& [from, to] : kept_.given) kept += to - from;
  return kept;
}

// Returns `at` itself when that byte is not kept, so a caller tests for a result above `at`.
int64_t GivenBytes::KeptEndFrom(int32_t blob, int64_t at) const {
  if (blob != kept_.blob) return at;
  if (kept_.whole) {
    const int64_t end = kept_.from + static_cast<int64_t>(kept_.bytes.size());
    return at >= kept_.from && at < end ? end : at;
  }
  auto stretch = kept_.given.upper_bound(at);
  if (stretch == kept_.given.begin()) return at;
  --stretch;
  return at < stretch->second ? stretch->second : at;
}

int64_t GivenBytes::NextKeptAfter(int32_t blob, int64_t at) const {
  if (blob != kept_.blob) return INT64_MAX;
  if (kept_.whole) return kept_.from > at && !kept_.bytes.empty() ? kept_.from : INT64_MAX;
  const auto stretch = kept_.given.upper_bound(at);
  return stretch == kept_.given.end() ? INT64_MAX : stretch->first;
}

void GivenBytes::Keep(int32_t blob, int64_t from, int64_t to) {
  // Compared with the `to` asked for, not with the buffer's size, which is smaller where the Blob
  // ends early.
  if (kept_.blob != blob || kept_.from != from || kept_.to != to) {
    // Moved out first, as DropKept frees the buffer.
    std::string room = std::move(kept_.bytes);
    DropKept();
    // The room of the stretch kept before, unless it is too small, or far
    // too large to hold this one.
    const auto size = static_cast<size_t>(to - from);
    // For 10 MiB, a room of 16 MiB is used again, while one of 24 MiB is freed, its half being
    // more than is needed.
    if (room.capacity() < size || room.capacity() / 2 > size) std::string().swap(room);
    room.resize(size);
    kept_.bytes = std::move(room);
    kept_.blob = blob;
    kept_.from = from;
    kept_.to = to;
    // What this call was given of it already is taken over; from here on,
    // what is given for it goes straight to its room.
    if (const auto found = blobs_.find(blob); found != blobs_.end()) {
      for (const auto& [offset, bytes] : found->second.ranges) {
        const int64_t a = std::max(offset, from);
        const int64_t b = std::min(offset + static_cast<int64_t>(bytes.size()), to);
        if (a >= b) continue;
        std::memcpy(kept_.bytes.data() + (a - from), bytes.data() + (a - offset), static_cast<size_t>(b - a));
        NoteKept(a, b);
      }
    }
  }
  if (kept_.whole) return;
  const auto found = blobs_.find(blob);
  // A Blob that ends before `from` gives `end` equal to `from`, and so a kept stretch that is
  // whole and empty.
  const int64_t end = std::max(from, std::min(to, found == blobs_.end() ? INT64_MAX : found->second.end));
  const int64_t gap = KeptEndFrom(blob, from);
  if (gap < end) {
    // One gap is asked for at each call. Keeping 0 to 100 with 0 to 40 and 60 to 80 given asks for
    // 40 to 60, or for less if kMaxAsk is smaller.
    const int64_t next = std::min(end, NextKeptAfter(blob, gap));
    lastBlob_ = blob;
    lastEnd_ = gap + std::min(kMaxAsk, next - gap);
    window_ = lastEnd_ - gap;
    throw NeedBytes{blob, gap, window_};
  }
  kept_.bytes.resize(static_cast<size_t>(end - from));  // the Blob ends there
  kept_.given.clear();
  kept_.whole = true;
}

void GivenBytes::DropKept() {
  kept_ = {};
  // Assigning an empty string may leave the old buffer allocated, so it is given back explicitly.
  kept_.bytes.shrink_to_fit();
}

// Unlike DropKept, holds on to the allocation, so that the next Keep can use the room again.
void GivenBytes::ForgetKept() {
  std::string room = std::move(kept_.bytes);
  DropKept();
  room.clear();
  kept_.bytes = std::move(room);
}

// Never returns. `from` is neither held nor kept and lies before the Blob's end, so the length
// stays above 0 through all the cuts below.
void GivenBytes::Ask(int32_t blob, const Blob& held, int64_t from, int64_t to) {
  // Twice the last request when this one goes on from it.
  const int64_t window = blob == lastBlob_ && from == lastEnd_ ? std::min(kMaxAsk, window_ * 2) : kWindow;
  // Rounded up to whole windows: two and a half become three.
  const int64_t needed = (to - from + kWindow - 1) / kWindow * kWindow;
  // A read larger than kMaxAsk is asked for in parts, at attempts of its own.
  int64_t length = std::min(kMaxAsk, std::max(window, needed));
  // Not what is held already after it, nor past where the Blob ends.
  if (const auto next = held.ranges.upper_bound(from); next != held.ranges.end())
    length = std::min(length, next->first - from);
  if (held.end != INT64_MAX) length = std::min(length, held.end - from);
  length = std::min(length, NextKeptAfter(blob, from) - from);
  lastBlob_ = blob;
  lastEnd_ = from + length;
  window_ = length;
  throw NeedBytes{blob, from, length};
}

std::error_code GivenBytes::Read(int32_t blob, void* buffer, size_t count, int64_t offset, size_t* done) {
  *done = 0;
  if (offset < 0) return std::make_error_code(std::errc::invalid_argument);
  // Stands in for a Blob of which nothing is known, so that reading does not add an entry to
  // `blobs_`.
  static const Blob kNone;
  const auto found = blobs_.find(blob);
  const Blob& held = found == blobs_.end() ? kNone : found->second;
  const int64_t end = std::min(held.end, offset + static_cast<int64_t>(count));
  auto* into = static_cast<unsigned char*>(buffer);
  int64_t at = offset;
  auto range = held.ranges.upper_bound(at);
  if (range != held.ranges.begin()) --range;
  while (at < end) {
    if (const int64_t keptEnd = KeptEndFrom(blob, at); keptEnd > at) {
      const int64_t take = std::min(keptEnd, end) - at;
      std::memcpy(into + (at - offset), kept_.bytes.data() + (at - kept_.from), static_cast<size_t>(take));
      at += take;
      // The kept bytes may have carried `at` past several ranges, so the place among them is found
      // anew.
      range = held.ranges.upper_bound(at);
      if (range != held.ranges.begin()) --range;
      continue;
    }
    // Leaves by an exception with `*done` still 0, even if part of `buffer` is filled: the read
    // has to be made again from its start.
    if (range == held.ranges.end() || range->first > at) Ask(blob, held, at, end);
    const int64_t rangeEnd = range->first + static_cast<int64_t>(range->second.size());
    if (rangeEnd <= at) {
      ++range;
      continue;
    }
    const int64_t take = std::min(rangeEnd, end) - at;
    std::memcpy(into + (at - offset), range->second.data() + (at - range->first), static_cast<size_t>(take));
    at += take;
    ++range;
  }
  *done = static_cast<size_t>(std::max<int64_t>(0, at - offset));
  return {};
}

// One store for the whole program, made at the first call, so releasing or keeping on it affects
// the reads of every composition.
GivenBytes& Given() {
  static GivenBytes given;
  return given;
}

// Missing bytes come as a thrown NeedBytes, not as an error code, and pass straight through
// Composition::Read.
std::error_code ReadBlob(int32_t blob, void* buffer, size_t count, int64_t offset, size_t* done) {
  return Given().Read(blob, buffer, count, offset, done);
}

}  // namespace motion::browser

#include <algorithm>
#include <cstring>
#include <iterator>

#include "motion/file/browser/blob_reads.h"
#include "motion/file/need_bytes.h"

namespace motion::browser {

void GivenBytes::Give(int32_t blob, int64_t offset, std::string bytes, int64_t asked) {
  Blob& held = blobs_[blob];
  const int64_t got = static_cast<int64_t>(bytes.size());
  if (got < asked) held.end = std::min(held.end, offset + got);
  // Only what is not held already: a request never overlaps a range given,
  // but a Blob may be given twice over in a test or after a short read.
  int64_t from = offset;
  int64_t to = offset + got;
  auto next = held.ranges.upper_bound(from);
  if (next != held.ranges.begin()) {
    const auto before = std::prev(next);
    from = std::max(from, before->first + static_cast<int64_t>(before->second.size()));
  }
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
}

void GivenBytes::Keep(int32_t blob, int64_t from, int64_t to) {
  if (kept_.blob == blob && kept_.from == from && static_cast<int64_t>(kept_.bytes.size()) == to - from) return;
  std::string bytes(static_cast<size_t>(to - from), '\0');
  size_t done = 0;
  (void)Read(blob, bytes.data(), bytes.size(), from, &done);
  bytes.resize(done);
  DropKept();
  kept_ = {blob, from, std::move(bytes)};
}

void GivenBytes::DropKept() {
  kept_ = {};
  kept_.bytes.shrink_to_fit();
}

void GivenBytes::Ask(int32_t blob, const Blob& held, int64_t from, int64_t to) {
  // Twice the last request when this one goes on from it.
  const int64_t window = blob == lastBlob_ && from == lastEnd_ ? std::min(kMaxAsk, window_ * 2) : kWindow;
  const int64_t needed = (to - from + kWindow - 1) / kWindow * kWindow;
  // A read larger than kMaxAsk is asked for in parts, at attempts of its own.
  int64_t length = std::min(kMaxAsk, std::max(window, needed));
  // Not what is held already after it, nor past where the Blob ends.
  if (const auto next = held.ranges.upper_bound(from); next != held.ranges.end())
    length = std::min(length, next->first - from);
  if (held.end != INT64_MAX) length = std::min(length, held.end - from);
  if (blob == kept_.blob && kept_.from > from) length = std::min(length, kept_.from - from);
  lastBlob_ = blob;
  lastEnd_ = from + length;
  window_ = length;
  throw NeedBytes{blob, from, length};
}

std::error_code GivenBytes::Read(int32_t blob, void* buffer, size_t count, int64_t offset, size_t* done) {
  *done = 0;
  if (offset < 0) return std::make_error_code(std::errc::invalid_argument);
  static const Blob kNone;
  const auto found = blobs_.find(blob);
  const Blob& held = found == blobs_.end() ? kNone : found->second;
  const int64_t end = std::min(held.end, offset + static_cast<int64_t>(count));
  auto* into = static_cast<unsigned char*>(buffer);
  int64_t at = offset;
  auto range = held.ranges.upper_bound(at);
  if (range != held.ranges.begin()) --range;
  const int64_t keptEnd = kept_.from + static_cast<int64_t>(kept_.bytes.size());
  while (at < end) {
    if (blob == kept_.blob && at >= kept_.from && at < keptEnd) {
      const int64_t take = std::min(keptEnd, end) - at;
      std::memcpy(into + (at - offset), kept_.bytes.data() + (at - kept_.from), static_cast<size_t>(take));
      at += take;
      range = held.ranges.upper_bound(at);
      if (range != held.ranges.begin()) --range;
      continue;
    }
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

GivenBytes& Given() {
  static GivenBytes given;
  return given;
}

std::error_code ReadBlob(int32_t blob, void* buffer, size_t count, int64_t offset, size_t* done) {
  return Given().Read(blob, buffer, count, offset, done);
}

}  // namespace motion::browser

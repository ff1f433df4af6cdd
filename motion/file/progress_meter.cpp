/*
 * Keeps the furthest position of each watched file and adds only advances to a shared sum, from
 * which the percentage is worked out.
 */
#include "motion/file/progress_meter.h"

#include <algorithm>

namespace motion {

int ProgressMeter::Watch(int64_t length) noexcept {
  const int slot = watched_.fetch_add(1);
  if (slot >= static_cast<int>(kSlots)) return -1;
  length_[static_cast<size_t>(slot)] = length;
  total_ += length;
  return slot;
}

void ProgressMeter::Reached(int slot, int64_t position) noexcept {
  if (slot < 0 || slot >= static_cast<int>(kSlots)) return;
  const auto i = static_cast<size_t>(slot);
  position = std::min(position, length_[i]);
  int64_t before = furthest_[i].load(std::memory_order_relaxed);
  // A failed exchange reloads `before`, so this ends once another thread has got as far; moving
  // from 100 to 250 adds 150.
  while (position > before && !furthest_[i].compare_exchange_weak(before, position)) {
  }
  if (position <= before) return;
  const int64_t done = done_ += position - before;
  const int64_t total = total_.load();
  if (total <= 0) return;
  const int percent = static_cast<int>(std::min<int64_t>(100, done * 100 / total));
  if (percent <= shown_.load(std::memory_order_relaxed)) return;
  std::lock_guard lock(showing_);
  // Another thread may have shown this percentage or a higher one before the lock was had.
  if (percent <= shown_.load()) return;
  shown_ = percent;
  if (show_) show_(percent);
}

}  // namespace motion

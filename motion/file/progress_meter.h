// How far a command's walks have gone through the files it reads, for a
// person watching a long run. Each file watched counts up to the furthest
// byte read or copied of it, so that a walk that reads a part twice, or a
// copy that trails the walk on another thread, counts no byte twice.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace motion {

class ProgressMeter {
 public:
  // `show` is given each new whole percentage, rising, never 100 twice;
  // from whichever thread reached it, one call at a time.
  explicit ProgressMeter(std::function<void(int percent)> show) : show_(std::move(show)) {}
  ProgressMeter(const ProgressMeter&) = delete;
  ProgressMeter& operator=(const ProgressMeter&) = delete;

  // Counts a file of `length` bytes in the whole; returns its slot, or -1
  // when all are taken (the file then goes uncounted).
  int Watch(int64_t length) noexcept;
  // The file in `slot` has been read up to `position`.
  void Reached(int slot, int64_t position) noexcept;

 private:
  static constexpr size_t kSlots = 4;  // a diff reads two databases; nothing reads more
  std::function<void(int)> show_;
  std::array<std::atomic<int64_t>, kSlots> furthest_{};
  std::array<int64_t, kSlots> length_{};
  std::atomic<int> watched_{0};
  std::atomic<int64_t> total_{0};
  std::atomic<int64_t> done_{0};
  std::atomic<int> shown_{-1};
  std::mutex showing_;
};

}  // namespace motion

/*
 * Merges the ranges asked for into one pending span under mutex_, which a thread started by the
 * first Push takes whole and hands to sync_file_range with the lock released.
 */
#include "motion/file/posix/writeback_queue.h"

#include <fcntl.h>

#include <algorithm>
#include <system_error>

namespace motion {

void PosixWritebackQueue::Push(int64_t offset, int64_t count) {
  {
    std::lock_guard lock(mutex_);
    if (pendingEnd_ == pendingStart_) {
      pendingStart_ = offset;
      pendingEnd_ = offset + count;
    } else {
      // The span covers gaps too: [0, 4) and then [8, 12) pend as [0, 12).
      pendingStart_ = std::min(pendingStart_, offset);
      pendingEnd_ = std::max(pendingEnd_, offset + count);
    }
    // Stop leaves this set, and a thread started after it would return at once.
    stopping_ = false;
  }
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      ::sync_file_range(fd_, offset, count, SYNC_FILE_RANGE_WRITE);
      return;
    }
  }
  wake_.notify_one();
}

void PosixWritebackQueue::Stop() noexcept {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    pendingStart_ = pendingEnd_ = 0;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void PosixWritebackQueue::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || pendingEnd_ != pendingStart_; });
    if (stopping_) return;
    const int64_t offset = pendingStart_;
    const int64_t count = pendingEnd_ - pendingStart_;
    // Emptied before unlocking, so that a Push during the call starts a new span.
    pendingStart_ = pendingEnd_ = 0;
    lock.unlock();
    ::sync_file_range(fd_, offset, count, SYNC_FILE_RANGE_WRITE);
    lock.lock();
  }
}

}  // namespace motion

// Hands ranges of a file to the disk from a thread of its own, so that the
// thread that copies never waits on the device: sync_file_range blocks once
// the device's queue is full. Failures are left to fsync, which reports any
// write-back failure of the file since it was opened.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace motion {

class PosixWritebackQueue {
 public:
  explicit PosixWritebackQueue(int fd) : fd_(fd) {}
  ~PosixWritebackQueue() { Stop(); }
  PosixWritebackQueue(const PosixWritebackQueue&) = delete;
  PosixWritebackQueue& operator=(const PosixWritebackQueue&) = delete;

  // Asks for [offset, offset + count) to be written out soon. Where no
  // thread can be had, starts the write-back here instead.
  void Push(int64_t offset, int64_t count);
  // Drops what is still queued and waits for the thread: before the file is
  // synced, which writes everything anyway, or closed.
  void Stop() noexcept;

 private:
  void Run();

  const int fd_;
  std::mutex mutex_;
  std::condition_variable wake_;
  int64_t pendingStart_ = 0;  // the ranges asked for and not yet started, as one
  int64_t pendingEnd_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace motion

// Notices a change to an open file that its size and times may not show: a
// same-size write within one tick of a coarse clock changes neither.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>

namespace motion {

// An inotify watch on one open file. All watches of the process share one
// inotify instance, as the system allows each user only a few instances.
class PosixChangeWatch {
 public:
  PosixChangeWatch() = default;
  PosixChangeWatch(const PosixChangeWatch&) = delete;
  PosixChangeWatch& operator=(const PosixChangeWatch&) = delete;
  ~PosixChangeWatch() { Stop(); }

  // Watches the file open as `fd`, which was opened by `path`. Call it
  // before anything about the file is read, so that no change between the
  // two goes unseen. Where no watch can be set (the system's limits on
  // watches, a file system without them), the watch stays inactive.
  void Start(int fd, const std::string& path);
  void Stop() noexcept;
  bool active() const { return wd_ >= 0; }
  // Whether anything wrote to, cut, moved, linked or changed the metadata of
  // the file since Start; always no while inactive.
  [[nodiscard]] std::error_code Changed(bool* changed);

 private:
  int wd_ = -1;
  uint64_t instance_ = 0;       // which inotify instance the watch is on
  uint64_t eventsAtStart_ = 0;  // events on the file by then, from other watchers of it
  bool changed_ = false;
};

}  // namespace motion

// Progress for a person at a terminal: nothing for the first second, so a
// quick command stays quiet, then the percentage of bytes walked on
// standard error, drawn over itself and wiped when the work ends. The line
// stays until then, at 99% at most: writing an output out to the disk, or
// a mod's files, comes after the last byte walked and moves no meter, and
// the job is not done until it is. Standard error that is not a terminal
// gets nothing: a script reads no progress.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>

#include "motion/file/progress_meter.h"

namespace cli {

class ProgressLine {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::milliseconds kQuietFor{1000};
  static constexpr std::chrono::milliseconds kRedrawEvery{250};

  // Draws on `err` when `drawn` is true; `clock` is for tests. With
  // `ticking`, a thread of its own calls Tick every kRedrawEvery.
  ProgressLine(std::ostream& err, bool drawn, Clock clock = std::chrono::steady_clock::now, bool ticking = false);
  // Draws only when `err` is the process's standard error and that is a
  // terminal, and then ticks.
  explicit ProgressLine(std::ostream& err);
  ~ProgressLine() { Finish(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // What the work counts its walks in; null when nothing is drawn.
  motion::ProgressMeter* meter() { return meter_.get(); }
  // Draws the line as the work stands once the quiet second is over, even
  // when no walk has moved since: the part of the job after the walks.
  void Tick();
  // Wipes the line, if one was drawn; call before anything else is printed.
  void Finish();

 private:
  void Reached(int percent);
  void DrawLocked();

  std::ostream& err_;
  Clock clock_;
  std::chrono::steady_clock::time_point start_;
  std::unique_ptr<motion::ProgressMeter> meter_;
  std::mutex mutex_;  // the line, drawn from the walks' threads and the ticker
  std::condition_variable wake_;
  std::thread ticker_;
  int latest_ = 0;
  int drawnPercent_ = -1;
  bool drawn_ = false;
  bool finished_ = false;
};

}  // namespace cli

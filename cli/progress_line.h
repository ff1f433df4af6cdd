// Progress for a person at a terminal: nothing for the first second, so a
// quick command stays quiet, then the percentage of bytes walked on
// standard error, drawn over itself and wiped when the work ends. Standard
// error that is not a terminal gets nothing: a script reads no progress.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>

#include "motion/file/progress_meter.h"

namespace cli {

class ProgressLine {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::milliseconds kQuietFor{1000};

  // Draws on `err` when `drawn` is true; `clock` is for tests.
  ProgressLine(std::ostream& err, bool drawn, Clock clock = std::chrono::steady_clock::now);
  // Draws only when `err` is the process's standard error and that is a terminal.
  explicit ProgressLine(std::ostream& err);
  ~ProgressLine() { Finish(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // What the work counts its walks in; null when nothing is drawn.
  motion::ProgressMeter* meter() { return meter_.get(); }
  // Wipes the line, if one was drawn; call before anything else is printed.
  void Finish();

 private:
  void Show(int percent);

  std::ostream& err_;
  Clock clock_;
  std::chrono::steady_clock::time_point start_;
  std::unique_ptr<motion::ProgressMeter> meter_;
  bool drawn_ = false;
  bool finished_ = false;
};

}  // namespace cli

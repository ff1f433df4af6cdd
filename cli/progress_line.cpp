/*
 * Draws a percentage over itself on one line and wipes it at the end. The meter's callback and an
 * optional ticker thread both draw through DrawLocked under one mutex. Finish stops the drawing,
 * joins the thread and clears the line.
 */
#include "cli/progress_line.h"

#include <algorithm>
#include <iostream>
#include <string>

#include "cli/guarded.h"
#include "motion/file/standard_streams.h"

namespace cli {
namespace {

// The widest line drawn, "varkinet-cli: 100%", wiped with as many spaces:
// a console that reads no escape sequences still wipes it.
const std::string kWidest = std::string(kPrefix) + "100%";

}  // namespace

// start_ reads clock_, so clock_ must stay declared before it.
ProgressLine::ProgressLine(std::ostream& err, bool drawn, Clock clock, bool ticking)
    : err_(err), clock_(std::move(clock)), start_(clock_()) {
  if (!drawn) return;
  meter_ = std::make_unique<motion::ProgressMeter>([this](int percent) { Reached(percent); });
  if (ticking) {
    ticker_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      while (!finished_) {
        wake_.wait_for(lock, kRedrawEvery);
        DrawLocked();
      }
    });
  }
}

ProgressLine::ProgressLine(std::ostream& err)
    : ProgressLine(err, &err == &std::cerr && motion::IsTerminal(motion::StandardStream::kError),
                   std::chrono::steady_clock::now, true) {}

void ProgressLine::Reached(int percent) {
  std::lock_guard lock(mutex_);
  latest_ = std::min(percent, 99);  // the rest is the work after the walks
  DrawLocked();
}

void ProgressLine::Tick() {
  std::lock_guard lock(mutex_);
  DrawLocked();
}

// The caller must hold mutex_.
void ProgressLine::DrawLocked() {
  if (finished_ || latest_ == drawnPercent_ || clock_() - start_ < kQuietFor) return;
  err_ << '\r' << kPrefix << latest_ << '%' << std::flush;
  drawnPercent_ = latest_;
  drawn_ = true;
}

void ProgressLine::Finish() {
  {
    std::lock_guard lock(mutex_);
    if (finished_) return;
    finished_ = true;
  }
  // The lock is released by now: the ticker must retake it to leave its wait, so joining while
  // holding it would deadlock.
  wake_.notify_all();
  if (ticker_.joinable()) ticker_.join();
  // Needs no lock, as DrawLocked no longer changes drawn_ once finished_ is set.
  if (drawn_) err_ << '\r' << std::string(kWidest.size(), ' ') << '\r' << std::flush;
}

}  // namespace cli

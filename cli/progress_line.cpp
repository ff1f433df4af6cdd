#include "cli/progress_line.h"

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

ProgressLine::ProgressLine(std::ostream& err, bool drawn, Clock clock)
    : err_(err), clock_(std::move(clock)), start_(clock_()) {
  if (drawn) meter_ = std::make_unique<motion::ProgressMeter>([this](int percent) { Show(percent); });
}

ProgressLine::ProgressLine(std::ostream& err)
    : ProgressLine(err, &err == &std::cerr && motion::IsTerminal(motion::StandardStream::kError)) {}

void ProgressLine::Show(int percent) {
  if (finished_ || clock_() - start_ < kQuietFor) return;
  err_ << '\r' << kPrefix << percent << '%' << std::flush;
  drawn_ = true;
}

void ProgressLine::Finish() {
  if (finished_) return;
  finished_ = true;
  if (drawn_) err_ << '\r' << std::string(kWidest.size(), ' ') << '\r' << std::flush;
}

}  // namespace cli

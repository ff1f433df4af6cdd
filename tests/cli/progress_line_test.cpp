#include "cli/progress_line.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

TEST(ProgressMeter, CountsEachFileToItsFurthestByteOnceAndShowsRisingPercentages) {
  std::vector<int> shown;
  motion::ProgressMeter meter([&](int percent) { shown.push_back(percent); });
  const int a = meter.Watch(100), b = meter.Watch(300);
  meter.Reached(a, 40);  // 40 of 400: 10%
  meter.Reached(a, 20);  // a read further back counts nothing
  meter.Reached(a, 40);
  meter.Reached(b, 200);  // 240: 60%
  meter.Reached(a, 500);  // past its end: counted to its end, 300: 75%
  meter.Reached(b, 300);  // all: 100%
  meter.Reached(b, 300);
  meter.Reached(-1, 50);  // a file no slot was left for
  EXPECT_EQ(shown, (std::vector<int>{10, 60, 75, 100}));
}

// Both threads report the same positions, so bytes credited twice would pass 100% or break the
// strict rise. The vector has no lock, so the test relies on the meter making its callbacks one at
// a time.
TEST(ProgressMeter, TwoThreadsReadingOneFileNeverCountPastItsLength) {
  std::vector<int> shown;
  motion::ProgressMeter meter([&](int percent) { shown.push_back(percent); });
  const int slot = meter.Watch(1 << 20);
  auto walk = [&] {
    for (int64_t at = 0; at <= (1 << 20); at += 512) meter.Reached(slot, at);
  };
  std::thread other(walk);
  walk();
  other.join();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), 100);
  for (size_t i = 1; i < shown.size(); ++i) EXPECT_LT(shown[i - 1], shown[i]);
}

TEST(ProgressLine, QuietForTheFirstSecondThenDrawnOverItselfAndWiped) {
  Clock::time_point now{};
  std::ostringstream err;
  {
    cli::ProgressLine line(err, true, [&] { return now; });
    ASSERT_NE(line.meter(), nullptr);
    const int slot = line.meter()->Watch(100);
    line.meter()->Reached(slot, 30);
    EXPECT_EQ(err.str(), "") << "a quick command shows nothing";
    now += milliseconds(1500);
    line.meter()->Reached(slot, 50);
    line.meter()->Reached(slot, 100);
    line.Finish();
    line.meter()->Reached(slot, 100);
  }
  // Every byte walked is not the job done: 99% until the work ends.
  const std::string wipe = "\r" + std::string(std::string("varkinet-cli: 100%").size(), ' ') + "\r";
  EXPECT_EQ(err.str(), "\rvarkinet-cli: 50%\rvarkinet-cli: 99%" + wipe);
}

// A job whose walks end within the quiet second, its output then written
// out for seconds, still shows a line, from the tick after that second
// until the work ends; a tick with nothing new draws nothing again.
TEST(ProgressLine, CoversTheWorkAfterTheWalks) {
  Clock::time_point now{};
  std::ostringstream err;
  cli::ProgressLine line(err, true, [&] { return now; });
  const int slot = line.meter()->Watch(100);
  line.meter()->Reached(slot, 100);
  now += milliseconds(400);
  line.Tick();
  EXPECT_EQ(err.str(), "");
  now += milliseconds(700);
  line.Tick();
  line.Tick();
  EXPECT_EQ(err.str(), "\rvarkinet-cli: 99%");
  line.Finish();
  line.Tick();
  EXPECT_EQ(err.str(), "\rvarkinet-cli: 99%\r" + std::string(18, ' ') + "\r");
}

// The ticker draws on its own and stops with the work. The clock counts
// its calls: once one has told the ticker that the quiet second is over,
// it has drawn.
TEST(ProgressLine, ItsTickerDrawsWithoutAWalkAndStopsAtTheEnd) {
  std::atomic<int> calls{0};
  std::atomic<bool> late{false};
  std::ostringstream err;
  {
    cli::ProgressLine line(
        err, true,
        [&] {
          ++calls;
          return Clock::time_point{} + (late ? milliseconds(1500) : milliseconds(0));
        },
        true);
    late = true;
    const int before = calls;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (calls == before && Clock::now() < deadline) std::this_thread::yield();
  }
  EXPECT_EQ(err.str(), "\rvarkinet-cli: 0%\r" + std::string(18, ' ') + "\r");
}

}  // namespace

#include "motion/engine/front_copy.h"

#include <algorithm>
#include <system_error>


namespace motion {
namespace {

// Below this, one copy after the walk costs less than a thread.
constexpr int64_t kHelperThreshold = int64_t{32} << 20;
// The helper copies in whole steps of this size, from offset 0.
constexpr int64_t kStep = int64_t{1} << 20;

}  // namespace

FrontCopy::FrontCopy(OutputFile& output, InputFile& database, bool ahead)
    : output_(output), database_(database), ahead_(ahead) {}

FrontCopy::~FrontCopy() { Stop(); }

void FrontCopy::Passed(int64_t position) noexcept {
  if (!ahead_ || position < kHelperThreshold) return;
  {
    std::lock_guard lock(mutex_);
    target_ = position / kStep * kStep;
  }
  if (!helper_.joinable()) {
    try {
      helper_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      return;  // no thread: Finish copies it all
    }
  }
  wake_.notify_one();
}

void FrontCopy::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || finishing_ || target_ > copied_; });
    if (stopping_ || failure_) return;
    const int64_t from = copied_;
    const int64_t to = target_;
    if (to <= from) return;  // finishing, and all it may copy is copied
    lock.unlock();
    try {
      output_.CopyFrom(database_, from, from, to - from);
    } catch (...) {
      lock.lock();
      failure_ = std::current_exception();
      return;
    }
    lock.lock();
    copied_ = to;
  }
}

void FrontCopy::Stop() noexcept {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (helper_.joinable()) helper_.join();
}

void FrontCopy::Finish(const SplicePlan& plan) {
  if (helper_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      finishing_ = true;
      target_ = std::min(target_, plan.frontEnd());
    }
    wake_.notify_one();
    helper_.join();
    if (failure_) std::rethrow_exception(failure_);
  }
  // The same offsets as in the database, so that a file system that shares
  // blocks shares every whole one.
  output_.CopyFrom(database_, copied_, copied_, plan.frontEnd() - copied_);
}

}  // namespace motion

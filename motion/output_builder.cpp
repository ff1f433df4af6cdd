#include "motion/output_builder.h"

#include <algorithm>

namespace motion {

namespace {
// Below this, one copy at the end costs less than a thread.
constexpr int64_t kCopyAheadSize = int64_t{32} << 20;
}  // namespace

void OutputBuilder::Reset(BinaryFile* output, BinaryFile* database) {
  Abandon();
  output_ = output;
  database_ = database;
  written_ = length_ = fileEnd_ = 0;
}

void OutputBuilder::CopyAheadIfLarge() noexcept {
  if (length_ - written_ < kCopyAheadSize) return;
  if (copyAhead_.joinable()) {
    if (!aheadDone_.load(std::memory_order_acquire)) return;  // busy: the range grows meanwhile
    copyAhead_.join();
  }
  if (aheadFailure_) return;  // raised by the next call that needs the file
  int64_t from = written_;
  int64_t count = length_ - written_;
  aheadDone_.store(false, std::memory_order_relaxed);
  try {
    copyAhead_ = std::thread([this, from, count] {
      try {
        output_->CopyFrom(*database_, from, from, count);
      } catch (...) {
        aheadFailure_ = std::current_exception();
      }
      aheadDone_.store(true, std::memory_order_release);
    });
  } catch (...) {
    return;  // no thread: the bytes stay pending for the ordinary copy
  }
  aheadFrom_ = from;
  fileEnd_ = std::max(fileEnd_, length_);
  written_ = length_;
}

void OutputBuilder::WaitForCopyAhead() {
  if (copyAhead_.joinable()) copyAhead_.join();
  if (!aheadFailure_) return;
  std::exception_ptr failure = aheadFailure_;
  aheadFailure_ = nullptr;
  written_ = std::min(written_, aheadFrom_);
  std::rethrow_exception(failure);
}

void OutputBuilder::Abandon() noexcept {
  if (copyAhead_.joinable()) copyAhead_.join();
  if (aheadFailure_) written_ = std::min(written_, aheadFrom_);
  aheadFailure_ = nullptr;
}

void OutputBuilder::Flush() {
  WaitForCopyAhead();
  if (written_ == length_) return;
  fileEnd_ = std::max(fileEnd_, length_);
  output_->CopyFrom(*database_, written_, written_, length_ - written_);
  written_ = length_;
}

void OutputBuilder::AppendFile(BinaryFile& source, int64_t sourceOffset, int64_t count) {
  Flush();
  fileEnd_ = std::max(fileEnd_, length_ + count);
  output_->CopyFrom(source, sourceOffset, length_, count);
  length_ += count;
  written_ = length_;
}

void OutputBuilder::CutTo(int64_t length) {
  length_ = length;
  written_ = std::min(written_, length);
}

void OutputBuilder::Finish() {
  Flush();
  if (fileEnd_ > length_) output_->Truncate(length_);
  fileEnd_ = length_;
}

void OutputBuilder::TruncateTo(int64_t length) {
  Abandon();  // whatever it copied beyond `length` is cut off below
  CutTo(length);
  output_->Truncate(written_);
  fileEnd_ = written_;
}

}  // namespace motion

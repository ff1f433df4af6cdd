#include "motion/output_builder.h"

#include <algorithm>

namespace motion {

void OutputBuilder::Reset(BinaryFile* output, BinaryFile* database) {
  output_ = output;
  database_ = database;
  written_ = length_ = fileEnd_ = 0;
}

void OutputBuilder::Flush() {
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
  CutTo(length);
  output_->Truncate(written_);
  fileEnd_ = written_;
}

}  // namespace motion

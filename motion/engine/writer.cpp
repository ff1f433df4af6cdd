#include "motion/engine/writer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <system_error>

#include "motion/error.h"
#include "motion/format/layout.h"

namespace motion {
namespace {

// Below this, one write after the walk costs less than a thread.
constexpr int64_t kHelperThreshold = int64_t{32} << 20;
// The helper writes the database's bytes up to whole steps of this size.
constexpr int64_t kStep = int64_t{1} << 20;

}  // namespace

SpliceWriter::SpliceWriter(OutputFile& output, InputFile& database, std::span<InputFile> replacements, bool ahead)
    : output_(output), database_(database), replacements_(replacements), ahead_(ahead) {}

SpliceWriter::~SpliceWriter() { Stop(); }

std::optional<SpliceWriter::Step> SpliceWriter::NextStep(const OutputMap& map, int64_t limit) const {
  const std::vector<OutputSegment>& segments = map.segments();
  // Past the segments known so far come the database's bytes up to the next
  // chosen record, which the walk has not found before `limit`.
  const OutputSegment segment = segmentsDone_ < segments.size() ? segments[segmentsDone_]
                                                                : map.DatabaseSegmentUpTo(limit);
  if (segment.source == SegmentSource::kReplacement)
    return Step{&replacements_[segment.replacement], 0, segment.outputOffset, segment.length};
  const int64_t from = segment.sourceOffset + doneInSegment_;
  const int64_t to = std::min(segment.sourceEnd(), limit);
  if (to <= from) return std::nullopt;
  return Step{&database_, from, segment.outputOffset + doneInSegment_, to - from};
}

void SpliceWriter::Copy(const Step& step) {
  // The trailing size word is made from the last bytes written. A
  // replacement's last bytes are written from memory, so that the word is
  // exactly what went in, whatever the file does after its check. The
  // database's are read beside the copy, which keeps its blocks whole: a
  // database that changes is refused at the commit in any case.
  unsigned char last[kSizeWordSize];
  const int64_t kept = std::min(step.count, kSizeWordSize);
  const int64_t lastOffset = step.sourceOffset + step.count - kept;
  if (step.source == &database_) {
    output_.CopyFrom(database_, step.sourceOffset, step.outputOffset, step.count);
    database_.ReadExactAt(last, static_cast<size_t>(kept), lastOffset);
  } else {
    output_.CopyFrom(*step.source, step.sourceOffset, step.outputOffset, step.count - kept);
    step.source->ReadExactAt(last, static_cast<size_t>(kept), lastOffset);
    output_.WriteExactAt(last, static_cast<size_t>(kept), step.outputOffset + step.count - kept);
  }
  // Steps are written in output order, one at a time: these are now the
  // output's last bytes.
  std::memmove(lastWord_.data(), lastWord_.data() + kept, static_cast<size_t>(kSizeWordSize - kept));
  std::memcpy(lastWord_.data() + (kSizeWordSize - kept), last, static_cast<size_t>(kept));
}

void SpliceWriter::Advance(const OutputMap& map, const Step& step) {
  doneInSegment_ += step.count;
  const std::vector<OutputSegment>& segments = map.segments();
  if (segmentsDone_ < segments.size() && doneInSegment_ == segments[segmentsDone_].length) {
    ++segmentsDone_;
    doneInSegment_ = 0;
  }
}

bool SpliceWriter::Passed(const OutputMap& map) noexcept {
  if (!ahead_ || map.passed() < kHelperThreshold) return false;
  try {
    std::lock_guard lock(mutex_);
    known_.Follow(map);
    limit_ = map.passed() / kStep * kStep;
  } catch (...) {
    // No memory: the helper goes on with what it knew, and Finish writes the rest.
    return helper_.joinable();
  }
  if (!helper_.joinable()) {
    try {
      helper_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      return false;  // no thread: Finish writes it all
    }
  }
  wake_.notify_one();
  return true;
}

void SpliceWriter::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || finishing_ || NextStep(known_, limit_).has_value(); });
    if (stopping_) return;
    const std::optional<Step> step = NextStep(known_, limit_);
    if (!step) return;  // finishing, and all it may write is written
    lock.unlock();
    // Only this thread moves the write on while it runs; the walk only
    // extends the map and moves the limit, under the lock.
    try {
      Copy(*step);
    } catch (...) {
      lock.lock();
      failure_ = std::current_exception();
      return;
    }
    lock.lock();
    Advance(known_, *step);
  }
}

void SpliceWriter::Stop() noexcept {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (helper_.joinable()) helper_.join();
}

void SpliceWriter::Finish(const SplicePlan& plan) {
  if (helper_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      finishing_ = true;
    }
    wake_.notify_one();
    helper_.join();
    if (failure_) std::rethrow_exception(failure_);
  }
  // What the helper wrote follows the same map: the one it knew is the
  // plan's up to where it stopped.
  while (const std::optional<Step> step = NextStep(plan.map, plan.databaseLength)) {
    Copy(*step);
    Advance(plan.map, *step);
  }
}

void FixSizeWords(OutputFile& output, InputFile& database, const std::array<unsigned char, 4>& lastWord,
                  const SplicePlan& plan) {
  const auto delta = static_cast<uint32_t>(plan.delta());
  // Every output starts with the database's front part, which holds the
  // leading word where the database has it; the map says so, or the plan
  // is broken.
  const OutputSegment* front = plan.map.SegmentAt(kLeadingSizeWordOffset);
  if (!front || front->source != SegmentSource::kDatabase ||
      front->outputEnd() < kLeadingSizeWordOffset + kSizeWordSize || plan.map.outputEnd() != plan.newLength)
    throw Error(kInternalError, ErrorText(kInternalError) + ": the output map does not start with the database");
  unsigned char word[kSizeWordSize];
  database.ReadExactAt(word, sizeof word, front->sourceOffset + (kLeadingSizeWordOffset - front->outputOffset));
  StoreWord(word, LoadWord(word) + delta);
  output.WriteExactAt(word, sizeof word, kLeadingSizeWordOffset);
  std::memcpy(word, lastWord.data(), sizeof word);
  StoreWord(word, LoadWord(word) + delta);
  output.WriteExactAt(word, sizeof word, plan.newLength - kSizeWordSize);
}

}  // namespace motion

#include "motion/engine/writer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <system_error>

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

std::optional<SpliceWriter::Step> SpliceWriter::NextStep(int64_t limit) const {
  if (piecesDone_ < pieces_.size()) {
    const SplicePiece& piece = pieces_[piecesDone_];
    if (databaseAt_ == piece.recordOffset) {
      if (limit < piece.recordEnd()) return std::nullopt;
      return Step{&replacements_[piece.choice], 0, piece.replacementLength};
    }
    limit = std::min(limit, piece.recordOffset);
  }
  if (limit <= databaseAt_) return std::nullopt;
  return Step{&database_, databaseAt_, limit - databaseAt_};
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
    output_.CopyFrom(database_, step.sourceOffset, outputAt_, step.count);
    database_.ReadExactAt(last, static_cast<size_t>(kept), lastOffset);
  } else {
    output_.CopyFrom(*step.source, step.sourceOffset, outputAt_, step.count - kept);
    step.source->ReadExactAt(last, static_cast<size_t>(kept), lastOffset);
    output_.WriteExactAt(last, static_cast<size_t>(kept), outputAt_ + step.count - kept);
  }
  // Steps are written in output order, one at a time: these are now the
  // output's last bytes.
  std::memmove(lastWord_.data(), lastWord_.data() + kept, static_cast<size_t>(kSizeWordSize - kept));
  std::memcpy(lastWord_.data() + (kSizeWordSize - kept), last, static_cast<size_t>(kept));
}

void SpliceWriter::Advance(const Step& step) {
  outputAt_ += step.count;
  if (step.source == &database_) databaseAt_ += step.count;
  else databaseAt_ = pieces_[piecesDone_++].recordEnd();
}

void SpliceWriter::Passed(int64_t position, const std::vector<SplicePiece>& found) noexcept {
  if (!ahead_ || position < kHelperThreshold) return;
  try {
    std::lock_guard lock(mutex_);
    // Once room is made nothing below can fail, so the pieces and the limit
    // move together or not at all.
    pieces_.reserve(found.size());
    pieces_.insert(pieces_.end(), found.begin() + static_cast<std::ptrdiff_t>(pieces_.size()), found.end());
    limit_ = position / kStep * kStep;
  } catch (...) {
    return;  // no memory: the helper goes on with what it knew, and Finish writes the rest
  }
  if (!helper_.joinable()) {
    try {
      helper_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      return;  // no thread: Finish writes it all
    }
  }
  wake_.notify_one();
}

void SpliceWriter::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || finishing_ || NextStep(limit_).has_value(); });
    if (stopping_) return;
    const std::optional<Step> step = NextStep(limit_);
    if (!step) return;  // finishing, and all it may write is written
    lock.unlock();
    // Only this thread moves the write on while it runs; the walk only adds
    // pieces and moves the limit, under the lock.
    try {
      Copy(*step);
    } catch (...) {
      lock.lock();
      failure_ = std::current_exception();
      return;
    }
    lock.lock();
    Advance(*step);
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
  // What the helper wrote follows the same pieces: those it knew are the
  // plan's first ones.
  pieces_ = plan.pieces;
  while (const std::optional<Step> step = NextStep(plan.databaseLength)) {
    Copy(*step);
    Advance(*step);
  }
}

void FixSizeWords(OutputFile& output, InputFile& database, const std::array<unsigned char, 4>& lastWord,
                  const SplicePlan& plan) {
  const auto delta = static_cast<uint32_t>(plan.delta());
  // Every output starts with the database's front part, which holds the
  // leading word where the database has it.
  unsigned char word[kSizeWordSize];
  database.ReadExactAt(word, sizeof word, kLeadingSizeWordOffset);
  StoreWord(word, LoadWord(word) + delta);
  output.WriteExactAt(word, sizeof word, kLeadingSizeWordOffset);
  std::memcpy(word, lastWord.data(), sizeof word);
  StoreWord(word, LoadWord(word) + delta);
  output.WriteExactAt(word, sizeof word, plan.newLength - kSizeWordSize);
}

}  // namespace motion

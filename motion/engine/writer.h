// The writer: builds the output of a splice front to back in the empty
// temporary, from the database and the replacements, as the plan's output
// map (output_map.h) has it.
//
// It follows the walk. Once the walk has passed a byte of the database, and
// so found every chosen record before it, where that byte goes in the
// output is known; on a long walk a helper thread writes what the walk has
// passed meanwhile, so that walking and copying use two cores and the walk
// to the last chosen record costs no time of its own.
//
// Bytes that stay where they are (the front, and any stretch after
// replacements that added up to whole blocks) are copied in whole
// megabytes of the database, so that a file system that shares blocks
// still shares every whole one.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

#include "motion/engine/output_map.h"
#include "motion/engine/plan.h"
#include "motion/file/input_file.h"
#include "motion/file/output_file.h"

namespace motion {

class SpliceWriter {
 public:
  // `replacements` are in the order of the choices the plan is made from.
  // With `ahead` false nothing is written before Finish and no helper
  // thread is started: for when the plan may yet refuse the splice, which
  // must then have written nothing, or the front allows no helper threads.
  SpliceWriter(OutputFile& output, InputFile& database, std::span<InputFile> replacements, bool ahead);
  // Stops the helper, if any, and drops its failure: the walk failed.
  ~SpliceWriter();
  SpliceWriter(const SpliceWriter&) = delete;
  SpliceWriter& operator=(const SpliceWriter&) = delete;

  // The walk's progress (see PlanProgress): what `map` places before
  // map.passed() may be written. Returns whether bytes may have reached the
  // output since.
  [[nodiscard]] bool Passed(const OutputMap& map) noexcept;
  // Writes the rest of the output as `plan` (the finished walk's) maps it,
  // and waits for the helper. Raises the failure of any part of the write.
  // The output is then complete but for its size words.
  void Finish(const SplicePlan& plan);
  // The output's last four bytes as written, once Finish has returned.
  [[nodiscard]] const std::array<unsigned char, 4>& lastWord() const { return lastWord_; }

 private:
  // One copy into the output.
  struct Step {
    InputFile* source = nullptr;
    int64_t sourceOffset = 0;
    int64_t outputOffset = 0;
    int64_t count = 0;
  };
  // The next copy `map` places wholly before `limit` in the database, if any.
  [[nodiscard]] std::optional<Step> NextStep(const OutputMap& map, int64_t limit) const;
  void Copy(const Step& step);
  // Moves the write on past `step`, once it is copied.
  void Advance(const OutputMap& map, const Step& step);
  void Run();
  void Stop() noexcept;

  OutputFile& output_;
  InputFile& database_;
  std::span<InputFile> replacements_;
  const bool ahead_;

  // Where the write has got: the map's first `segmentsDone_` segments are
  // in the output, and the first `doneInSegment_` bytes of the next. The
  // helper's alone while it runs.
  size_t segmentsDone_ = 0;
  int64_t doneInSegment_ = 0;
  // The last four bytes written so far, in output order.
  std::array<unsigned char, 4> lastWord_{};

  std::thread helper_;
  std::mutex mutex_;
  std::condition_variable wake_;
  OutputMap known_;    // the walk's map as far as the helper knows it
  int64_t limit_ = 0;  // how far in the database the helper may write
  bool finishing_ = false;
  bool stopping_ = false;
  std::exception_ptr failure_;
};

// Adds the change in length, modulo 2^32, to the output's first four and
// last four bytes, as they were written: the leading word's source is
// where the plan's map has it, and `lastWord` the writer's last bytes (see
// lastWord()). The output itself is only ever written, and no replacement
// is read again.
void FixSizeWords(OutputFile& output, InputFile& database, const std::array<unsigned char, 4>& lastWord,
                  const SplicePlan& plan);

}  // namespace motion

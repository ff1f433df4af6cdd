// Copying the front of the output, the database's bytes before the chosen
// record, while the walk is still looking for that record: whatever the walk
// has passed lies in the output at the same offsets. On a long walk a helper
// thread copies it meanwhile, so that walking and copying use two cores.
//
// The copy runs from offset 0 in whole megabytes, so a file system that
// shares blocks still shares every whole one.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>

#include "motion/file/input_file.h"
#include "motion/file/output_file.h"
#include "motion/engine/plan.h"

namespace motion {

class FrontCopy {
 public:
  // With `ahead` false nothing is copied before Finish: for when the plan
  // may yet refuse the splice, which must then have written nothing.
  FrontCopy(OutputFile& output, InputFile& database, bool ahead);
  // Stops the helper, if any, and drops its failure: the walk failed.
  ~FrontCopy();
  FrontCopy(const FrontCopy&) = delete;
  FrontCopy& operator=(const FrontCopy&) = delete;

  // The walk has passed `position`: the bytes before it belong in the output.
  void Passed(int64_t position) noexcept;
  // Puts the rest of [0, first chosen record) in place and waits for the helper.
  // Raises the failure of any part of the copy.
  void Finish(const SplicePlan& plan);

 private:
  void Run();
  void Stop() noexcept;

  OutputFile& output_;
  InputFile& database_;
  const bool ahead_;
  std::thread helper_;
  std::mutex mutex_;
  std::condition_variable wake_;
  int64_t copied_ = 0;   // [0, copied_) is in the output; the helper's alone while it runs
  int64_t target_ = 0;   // how far the helper may copy
  bool finishing_ = false;
  bool stopping_ = false;
  std::exception_ptr failure_;
};

}  // namespace motion

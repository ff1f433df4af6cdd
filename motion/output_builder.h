// The output as it is built front to back.
//
// Bytes that come from the database at the same offset (everything the
// lockstep transfers move) are not written one by one: they are remembered as
// one pending range and copied in a single kernel copy when something else
// must follow them. The output's contents are those of a byte-by-byte copy.
//
// While a long walk goes on, a helper thread copies what the walk has passed,
// so that walking and copying use two cores. Its failure is raised where the
// copy would otherwise have happened, and every call that touches the file
// waits for it first.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <thread>

#include "motion/binary_file.h"

namespace motion {

class OutputBuilder {
 public:
  OutputBuilder() = default;
  ~OutputBuilder() { Abandon(); }
  OutputBuilder(const OutputBuilder&) = delete;
  OutputBuilder& operator=(const OutputBuilder&) = delete;

  void Reset(BinaryFile* output, BinaryFile* database);
  // The output's length as built so far.
  int64_t length() const { return length_; }

  // The next `count` bytes equal the database's bytes at the same offsets.
  void AppendDatabaseBytes(int64_t count) { length_ += count; }
  // Hands the pending database bytes to the helper thread once there are
  // many and it is idle. Never raises.
  void CopyAheadIfLarge() noexcept;
  // Waits for the helper thread and drops its failure, leaving what it could
  // not copy pending: for when the output is cut back or about to be closed.
  void Abandon() noexcept;
  // Appends `count` bytes of `source` starting at `sourceOffset`.
  void AppendFile(BinaryFile& source, int64_t sourceOffset, int64_t count);
  // Moves the end back, as a seek back before further writing does.
  void CutTo(int64_t length);
  // Puts every byte in place and makes the file end at length().
  void Finish();
  // Cuts the file itself back to `length`, dropping anything pending beyond.
  void TruncateTo(int64_t length);

 private:
  // Waits for the helper thread; raises its failure.
  void WaitForCopyAhead();

  void Flush();

  BinaryFile* output_ = nullptr;
  BinaryFile* database_ = nullptr;
  int64_t written_ = 0;   // bytes [0, written_) are in the file
  int64_t length_ = 0;    // bytes [written_, length_) are pending database bytes
  int64_t fileEnd_ = 0;   // how far the file may reach, pessimistically
  std::thread copyAhead_;  // copies [aheadFrom_, written_) while it runs
  std::atomic<bool> aheadDone_{false};
  int64_t aheadFrom_ = 0;
  std::exception_ptr aheadFailure_;
};

}  // namespace motion

// A splice as a transaction over the file set: it runs the steps of one
// splice and, on any failure before the commit, puts the file set back as
// the opening left it, so that the splice can be run again and no partial
// output is left on disk.
#pragma once

#include <optional>
#include <string>

#include "motion/engine/failure.h"
#include "motion/engine/file_set.h"

namespace motion {

// Where a splice has got. What a failure undoes follows from it alone.
enum class SpliceState {
  kOpened,         // the replacements are open; no byte has reached the temporary
  kOutputStarted,  // bytes may have reached the temporary
  kWritten,        // the temporary holds the whole output
  kCommitting,     // the commit has begun: it may get as far as naming the output
  kCommitted,      // the output has its name
  kClosed,         // over: committed and closed, or undone
};

class SpliceTransaction {
 public:
  // Begins with the replacements open in `files` and its temporary empty.
  explicit SpliceTransaction(FileSet& files) : files_(files) {}
  // Undoes whatever was not committed (see Undo); never raises.
  ~SpliceTransaction();
  SpliceTransaction(const SpliceTransaction&) = delete;
  SpliceTransaction& operator=(const SpliceTransaction&) = delete;

  [[nodiscard]] SpliceState state() const { return state_; }
  // Bytes may now reach the temporary.
  void OutputStarted();
  // The temporary holds the whole output, size words included.
  void Written();

  // Runs `step`, one part of the splice. When it fails, the transaction is
  // undone and the error it amounts to is raised, built once with the
  // temporary the undoing could not remove: a database changed underfoot
  // (kDatabaseChanged, everything closed), a replacement cut short
  // (kReplacementChanged), or the failure itself.
  template <typename Step>
  void Run(Step&& step) {
    if (const std::optional<Failure> failure = Attempt(step)) Fail(*failure);
  }
  // Closes the replacements, everything being read, gives the output its
  // name and closes the file set. A failure before the name is given is
  // undone as by Run.
  void Commit();
  // Ends the transaction without an output, as a refused plan does: the
  // file set is as the opening left it. Returns a temporary that could not
  // be removed, or "".
  [[nodiscard]] std::string Abandon() noexcept { return Undo(); }

 private:
  [[noreturn]] void Fail(const Failure& failure);
  // Puts the file set back by the state: the replacements closed and, once
  // bytes may have been written, a fresh empty temporary; everything closed
  // once the output has its name, or when no fresh temporary can be had.
  // Returns a temporary that could not be removed, or "".
  [[nodiscard]] std::string Undo() noexcept;

  FileSet& files_;
  SpliceState state_ = SpliceState::kOpened;
};

}  // namespace motion

#include "motion/engine/splice_transaction.h"

#include "motion/error.h"

namespace motion {

SpliceTransaction::~SpliceTransaction() { (void)Undo(); }

void SpliceTransaction::OutputStarted() {
  if (state_ == SpliceState::kOpened) state_ = SpliceState::kOutputStarted;
}

void SpliceTransaction::Written() { state_ = SpliceState::kWritten; }

void SpliceTransaction::Commit() {
  Run([&] {
    // Everything is read: the output may take a replacement's own name, and
    // on Windows a handle of ours on it would block the rename.
    files_.CloseReplacements();
    state_ = SpliceState::kCommitting;
    files_.CommitOutput();
    state_ = SpliceState::kCommitted;
  });
  state_ = SpliceState::kClosed;
  files_.Close();
}

std::string SpliceTransaction::Undo() noexcept {
  SpliceState state = state_;
  state_ = SpliceState::kClosed;
  // A commit that failed after the rename has named the output: there is no
  // temporary left to start again from.
  if (state == SpliceState::kCommitting && files_.output().IsCommitted()) state = SpliceState::kCommitted;
  switch (state) {
    case SpliceState::kClosed:
      return {};
    case SpliceState::kOpened:
      (void)files_.CloseReplacementFiles();  // only read: nothing is lost
      return {};
    case SpliceState::kOutputStarted:
    case SpliceState::kWritten:
    case SpliceState::kCommitting:
      (void)files_.CloseReplacementFiles();
      return files_.RestartOutput();
    case SpliceState::kCommitted:
      break;
  }
  return files_.Discard();
}

void SpliceTransaction::Fail(const Failure& failure) {
  if (files_.ShowsDatabaseChange(failure)) {
    state_ = SpliceState::kClosed;
    files_.FailDatabaseChanged();
  }
  // A replacement that was cut shows first as a short read; the opening
  // still holds, and a retry opens the replacements afresh.
  if (const std::string* changed = files_.ShowsReplacementChange(failure)) {
    const std::string path = *changed;  // before Undo closes the replacements
    throw IoError(kReplacementChanged, Undo()).NamingFile(path);
  }
  failure.Raise(Undo());
}

}  // namespace motion

#include "motion/engine/file_set.h"

#include <exception>
#include <stdexcept>

#include "motion/error.h"

namespace motion {

void FileSet::OpenDatabaseFile(const std::string& path) {
  database_.Open(*system_, path);
  if (!meter_) return;
  if (meterSlot_ < 0) meterSlot_ = meter_->Watch(database_.length());
  database_.CountProgressIn(meter_, meterSlot_);
}

void FileSet::StartOutput(const std::string& path) {
  output_.Create(*system_, path, database_);
}

void FileSet::OpenReplacements(const std::vector<std::string>& paths) {
  CloseReplacementFiles();
  try {
    for (const std::string& path : paths) replacements_.emplace_back().Open(*system_, path);
    RefuseStreamIntoReplacements();
  } catch (...) {
    CloseReplacementFiles();  // nothing else has changed
    throw;
  }
}

void FileSet::AdoptReplacements(std::vector<InputFile> files) {
  CloseReplacementFiles();
  replacements_ = std::move(files);
}

std::error_code FileSet::CloseReplacementFiles() noexcept {
  std::error_code first;
  for (InputFile& replacement : replacements_) {
    std::error_code e = replacement.Close();
    if (!first) first = e;
  }
  replacements_.clear();
  return first;
}

void FileSet::CloseReplacements() {
  if (std::error_code e = CloseReplacementFiles()) throw SystemError(e);
}

void FileSet::CommitOutput() {
  output_.Commit([&] { RequireDatabaseUnchanged(); });
}

std::error_code FileSet::CloseAll(std::string* leftover) noexcept {
  std::error_code first = database_.Close();
  std::error_code e = output_.Discard(leftover);
  if (!first) first = e;
  e = CloseReplacementFiles();
  if (!first) first = e;
  front_.reset();
  return first;
}

void FileSet::Close() {
  std::string leftover;
  if (std::error_code e = CloseAll(&leftover)) throw IoError(ErrorCodeFromSystem(e), leftover);
}

std::string FileSet::Discard() noexcept {
  std::string leftover;
  CloseAll(&leftover);
  return leftover;
}

void FileSet::RethrowClosing() { RethrowNotingLeftover(Discard()); }

// Closes the replacements and leaves an empty temporary for a retry; closes
// everything when the output is already committed or no fresh temporary can
// be had. Returns a temporary that could not be removed.
std::string FileSet::KeepOpeningForRetry() noexcept {
  CloseReplacementFiles();
  if (!output_.IsOpen() || output_.IsCommitted()) return Discard();
  if (output_.IsEmpty()) return {};
  // A fresh temporary, not the old one cut back: a commit that failed half
  // way can leave a file that may never be given a name again.
  std::string leftover;
  const std::string path = output_.path();
  (void)output_.Discard(&leftover);  // what matters to a retry is the leftover, returned
  if (!leftover.empty()) {
    Discard();
    return leftover;
  }
  try {
    output_.Create(*system_, path, database_);
    return {};
  } catch (...) {
    return Discard();
  }
}

void FileSet::RethrowKeepingOpening() {
  try {
    throw;
  } catch (const IoError& e) {
    // A database changed underfoot may show first as a short read. What the
    // opening read is then stale too: only a fresh opening can go on.
    RethrowIfDatabaseChanged(e);
    // So may a replacement that was cut; the opening still holds, and a
    // retry opens the replacements afresh.
    std::error_code ignored;
    if (e.code() == kReadBeyondEnd && ReplacementChanged(&ignored))
      throw IoError(kReplacementChanged, KeepOpeningForRetry());
  } catch (...) {
  }
  RethrowNotingLeftover(KeepOpeningForRetry());
}

void FileSet::RethrowIfDatabaseChanged(const IoError& error) {
  std::error_code ignored;  // a lookup that fails leaves the error as it is
  if (error.code() != kDatabaseChanged && !(error.code() == kReadBeyondEnd && DatabaseChanged(&ignored))) return;
  const std::string path = database_.path();
  throw IoError(kDatabaseChanged, Discard()).NamingFile(path);
}

void FileSet::RefuseOutputOverDatabase(const std::string& outputPath) {
  FileInfo existing;
  std::error_code e = system_->IdentifyOutput(outputPath, &existing);
  if (e == std::errc::no_such_file_or_directory) return;  // a new file: never the database
  if (e) throw SystemError(e).NamingFile(outputPath);
  if (SameFile(existing, database_.info())) throw IoError(kOutputIsDatabase).NamingFile(outputPath);
}

void FileSet::RefuseStreamIntoReplacements() {
  if (!output_.WritesThrough() || replacements_.empty()) return;
  const std::string& path = output_.path();
  FileInfo target;
  if (std::error_code e = system_->IdentifyOutput(path, &target)) throw SystemError(e).NamingFile(path);
  for (InputFile& replacement : replacements_) {
    if (SameFile(target, replacement.info())) throw IoError(kOutputIsReplacement).NamingFile(path);
  }
}

bool FileSet::DatabaseChanged(std::error_code* lookupFailure) noexcept {
  FileInfo now;
  std::error_code e = system_->Identify(database_.path(), &now);
  if (e == std::errc::no_such_file_or_directory) return true;  // renamed or removed
  if (e) {
    *lookupFailure = e;
    return false;
  }
  if (!SameAndUnchanged(now, database_.info())) return true;
  return database_.ChangedSinceOpened(lookupFailure);
}

void FileSet::RequireDatabaseUnchanged() {
  std::error_code lookupFailure;
  if (DatabaseChanged(&lookupFailure)) throw IoError(kDatabaseChanged).NamingFile(database_.path());
  if (lookupFailure) throw SystemError(lookupFailure).NamingFile(database_.path());
}

bool FileSet::ReplacementChanged(std::error_code* lookupFailure) noexcept {
  for (InputFile& replacement : replacements_) {
    if (replacement.ChangedSinceOpened(lookupFailure)) return true;
    if (*lookupFailure) return false;
  }
  return false;
}

void FileSet::RequireReplacementsUnchanged() {
  std::error_code lookupFailure;
  if (ReplacementChanged(&lookupFailure)) throw IoError(kReplacementChanged);
  if (lookupFailure) throw SystemError(lookupFailure);
}

void RethrowNotingLeftover(const std::string& leftover) {
  if (leftover.empty()) throw;
  try {
    throw;
  } catch (const IoError& e) {
    throw IoError(e.code(), leftover, e.outputIncomplete()).NamingFile(e.path());
  } catch (const std::exception& e) {
    throw std::runtime_error(e.what() + LeftoverSentence(leftover));
  }
}

void CheckPathLength(const std::string& path) {
  if (PathLength(path) > kMaxPathCharacters) throw IoError(kInvalidFilename).NamingFile(path);
}

}  // namespace motion

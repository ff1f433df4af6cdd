/*
 * Opens, commits and closes the database, the output and the replacements as one group. Cleanup
 * collects error codes instead of raising, so one file that fails to close does not keep the
 * others open. CloseAll also resets front_, which is what marks the database as open. To detect a
 * file changed underfoot, the checks compare what the system reports now with what was recorded at
 * opening, and CommitOutput hands the database check to the output's commit.
 */
#include "motion/engine/file_set.h"

#include "motion/error.h"

namespace motion {

void FileSet::OpenDatabaseFile(const std::string& path) {
  database_.Open(*system_, path);
  if (!meter_) return;
  if (meterSlot_ < 0) meterSlot_ = meter_->Watch(database_.length());
  database_.CountProgressIn(meter_, meterSlot_);
}

void FileSet::StartOutput(const std::string& path) { output_.Create(*system_, path, database_); }

void FileSet::OpenReplacements(const std::vector<std::string>& paths) {
  (void)CloseReplacementFiles();  // a failure to close a file only read loses nothing
  const std::optional<Failure> failure = Attempt([&] {
    // Each file joins the list before it is opened, so one that fails to open is closed with the
    // rest.
    for (const std::string& path : paths) replacements_.emplace_back().Open(*system_, path);
    RefuseStreamIntoReplacements();
  });
  if (!failure) return;
  (void)CloseReplacementFiles();  // nothing else has changed
  // An empty leftover makes Raise pass on the original exception, as the output was not discarded
  // here.
  failure->Raise({});
}

void FileSet::AdoptReplacements(std::vector<InputFile> files) {
  (void)CloseReplacementFiles();
  replacements_ = std::move(files);
}

std::error_code FileSet::CloseReplacementFiles() noexcept {
  std::error_code first;
  for (InputFile& replacement : replacements_) {
    std::error_code e = replacement.Close();
    // Keeps the first error but goes on, so a failed close does not leave later files open.
    if (!first) first = e;
  }
  replacements_.clear();
  return first;
}

void FileSet::CloseReplacements() {
  if (const std::error_code e = CloseReplacementFiles()) throw SystemError(e);
}

void FileSet::CommitOutput() {
  // Passed as a callback so that the check runs within Commit, not ahead of it.
  output_.Commit([&] { RequireDatabaseUnchanged(); });
}

std::error_code FileSet::CloseAll(std::string* leftover) noexcept {
  std::error_code first = database_.Close();
  std::error_code e = output_.Discard(leftover);
  if (!first) first = e;
  e = CloseReplacementFiles();
  if (!first) first = e;
  // Reset even when a close failed, so IsDatabaseOpen is false after any outcome.
  front_.reset();
  return first;
}

void FileSet::Close() {
  std::string leftover;
  if (std::error_code e = CloseAll(&leftover)) throw SystemError(e, leftover);
}

std::string FileSet::Discard() noexcept {
  std::string leftover;
  (void)CloseAll(&leftover);  // only a leftover is worth reporting after a failure
  return leftover;
}

std::string FileSet::RestartOutput() noexcept {
  if (!output_.IsOpen()) return Discard();
  std::string leftover;
  // A copy, because the path is needed again after the output is discarded.
  const std::string path = output_.path();
  (void)output_.Discard(&leftover);  // what matters is whether a leftover stays
  if (!leftover.empty()) {
    (void)Discard();  // nothing more can stay: the output is discarded already
    return leftover;
  }
  try {
    // The database and the replacements have stayed open, so the splice can run again without a
    // new opening.
    output_.Create(*system_, path, database_);
    return {};
  } catch (...) {
    // Creating the temporary may raise, which must not leave a noexcept function; the whole set is
    // closed instead.
    return Discard();
  }
}

bool FileSet::ShowsDatabaseChange(const Failure& failure) noexcept {
  if (!failure.isIoError()) return false;
  if (failure.code() == kDatabaseChanged) return true;
  std::error_code ignored;  // a lookup that fails leaves the failure as it is
  return failure.code() == kReadBeyondEnd && DatabaseChanged(&ignored);
}

const std::string* FileSet::ShowsReplacementChange(const Failure& failure) noexcept {
  std::error_code ignored;
  if (!failure.isIoError() || failure.code() != kReadBeyondEnd) return nullptr;
  const InputFile* changed = ReplacementChanged(&ignored);
  return changed ? &changed->path() : nullptr;
}

void FileSet::FailDatabaseChanged() {
  // Copied before Discard closes the database, for use in the error below.
  const std::string path = database_.path();
  const std::string leftover = Discard();
  throw IoError(kDatabaseChanged, leftover).NamingFile(path);
}

// The argument is evaluated first, so everything is closed before Raise throws.
void FileSet::FailClosing(const Failure& failure) { failure.Raise(Discard()); }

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

// False means unchanged only while the lookup failure is clear, so a caller that must be certain
// tests both, as RequireDatabaseUnchanged does.
bool FileSet::DatabaseChanged(std::error_code* lookupFailure) noexcept {
  FileInfo now;
  std::error_code e = system_->Identify(database_.path(), &now);
  if (e == std::errc::no_such_file_or_directory) return true;  // renamed or removed
  if (e) {
    *lookupFailure = e;
    return false;
  }
  // The path may now lead to another file, so what it leads to is compared first; the database
  // opened earlier is then asked about itself.
  if (!SameAndUnchanged(now, database_.info())) return true;
  return database_.ChangedSinceOpened(lookupFailure);
}

void FileSet::RequireDatabaseUnchanged() {
  std::error_code lookupFailure;
  // A proven change is reported ahead of a failed lookup, and a failed lookup also refuses, since
  // the database could not be shown to be unchanged.
  if (DatabaseChanged(&lookupFailure)) throw IoError(kDatabaseChanged).NamingFile(database_.path());
  if (lookupFailure) throw SystemError(lookupFailure).NamingFile(database_.path());
}

const InputFile* FileSet::ReplacementChanged(std::error_code* lookupFailure) noexcept {
  for (InputFile& replacement : replacements_) {
    if (replacement.ChangedSinceOpened(lookupFailure)) return &replacement;
    // A failed lookup ends the search with later replacements unchecked, so null alone does not
    // prove that nothing changed.
    if (*lookupFailure) return nullptr;
  }
  return nullptr;
}

void FileSet::RequireReplacementsUnchanged() {
  std::error_code lookupFailure;
  if (const InputFile* changed = ReplacementChanged(&lookupFailure))
    throw IoError(kReplacementChanged).NamingFile(changed->path());
  // The search returned null here, so there is no file to name.
  if (lookupFailure) throw SystemError(lookupFailure);
}

void CheckPathLength(const std::string& path) {
  // A path of exactly 259 characters passes; one of 260 is refused.
  if (PathLength(path) > kMaxPathCharacters) throw IoError(kInvalidFilename).NamingFile(path);
}

}  // namespace motion

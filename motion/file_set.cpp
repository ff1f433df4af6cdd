/*
 * Closes the files of a set and turns trouble with them into errors, most of which name the file
 * concerned. The checks for change come in two layers: a noexcept one answers true for a change
 * and hands a failed lookup back through its argument, and a throwing one raises an error for
 * either. After a failure the set is discarded first, and the path of a temporary that could not
 * be removed travels into the error raised.
 */
#include "motion/file_set.h"

#include <exception>
#include <stdexcept>

#include "motion/error.h"

namespace motion {
namespace {

// Closes all three files and forgets the opening. Returns the first failure.
std::error_code CloseAllFiles(FileSet& files, std::string* leftover) noexcept {
  // A failure stops nothing: every file still gets its close, and only the earliest error is kept.
  // If Discard and a later motion both fail, the caller sees Discard's.
  std::error_code first = files.database.Close();
  std::error_code e = files.output.Discard(leftover);
  if (!first) first = e;
  for (InputFile& motion : files.motions) {
    e = motion.Close();
    if (!first) first = e;
  }
  files.motions.clear();
  files.front.reset();
  return first;
}

}  // namespace

std::string DiscardFileSet(FileSet& files) noexcept {
  std::string leftover;
  CloseAllFiles(files, &leftover);
  return leftover;
}

void CloseReplacements(FileSet& files) noexcept {
  for (InputFile& motion : files.motions) motion.Close();
  files.motions.clear();
}

void RefuseOutputOverDatabase(FileSet& files, const std::string& outputPath) {
  FileInfo existing;
  std::error_code e = files.system->Identify(outputPath, &existing);
  if (e == std::errc::no_such_file_or_directory) return;  // a new file: never the database
  if (e) throw SystemError(e).NamingFile(outputPath);
  // Compares the files the two paths lead to, not their spelling, so another way of writing the
  // database's path is refused too.
  if (SameFile(existing, files.database.info())) throw IoError(kOutputIsDatabase).NamingFile(outputPath);
}

bool DatabaseChanged(FileSet& files, std::error_code* lookupFailure) noexcept {
  FileInfo now;
  std::error_code e = files.system->Identify(files.database.path(), &now);
  if (e == std::errc::no_such_file_or_directory) return true;  // renamed or removed
  if (e) {
    *lookupFailure = e;
    // False here means unknown, so a caller must look at `lookupFailure` before trusting it.
    return false;
  }
  // The path is checked before the open file, because another file may have taken the name while
  // the open one stayed as it was.
  if (!SameAndUnchanged(now, files.database.info())) return true;
  return files.database.ChangedSinceOpened(lookupFailure);
}

void RequireDatabaseUnchanged(FileSet& files) {
  std::error_code lookupFailure;
  if (DatabaseChanged(files, &lookupFailure)) throw IoError(kDatabaseChanged).NamingFile(files.database.path());
  if (lookupFailure) throw SystemError(lookupFailure).NamingFile(files.database.path());
}

void RethrowIfDatabaseChanged(FileSet& files, const IoError& error) {
  std::error_code ignored;  // a lookup that fails leaves the error as it is
  // A read beyond the end counts as a change only if DatabaseChanged confirms it; a database that
  // was too short from the start keeps its own error.
  if (error.code() != kDatabaseChanged && !(error.code() == kReadBeyondEnd && DatabaseChanged(files, &ignored)))
    return;
  // Copied before DiscardFileSet closes the database, so the message doesn't depend on what a
  // closed file reports.
  const std::string path = files.database.path();
  throw IoError(kDatabaseChanged, DiscardFileSet(files)).NamingFile(path);
}

bool ReplacementChanged(FileSet& files, std::error_code* lookupFailure) noexcept {
  for (InputFile& motion : files.motions) {
    if (motion.ChangedSinceOpened(lookupFailure)) return true;
    if (*lookupFailure) return false;
  }
  return false;
}

void RequireReplacementsUnchanged(FileSet& files) {
  std::error_code lookupFailure;
  if (ReplacementChanged(files, &lookupFailure)) throw IoError(kReplacementChanged);
  if (lookupFailure) throw SystemError(lookupFailure);
}

void CloseFileSet(FileSet& files) {
  std::string leftover;
  if (std::error_code e = CloseAllFiles(files, &leftover)) throw IoError(ErrorCodeFromSystem(e), leftover);
}

void RethrowNotingLeftover(const std::string& leftover) {
  // A bare throw needs an exception being handled; outside a catch block it would end the program.
  if (leftover.empty()) throw;
  try {
    throw;
  } catch (const IoError& e) {
    throw IoError(e.code(), leftover, e.outputIncomplete()).NamingFile(e.path());
  } catch (const std::exception& e) {
    // The original type is lost here, so handlers further out can match only std::runtime_error or
    // its bases.
    throw std::runtime_error(e.what() + LeftoverSentence(leftover));
  }
}

void CheckPathLength(const std::string& path) {
  if (PathLength(path) > kMaxPathCharacters) throw IoError(kInvalidFilename).NamingFile(path);
}

}  // namespace motion

#include "motion/file_set.h"

#include <exception>
#include <stdexcept>

#include "motion/error.h"

namespace motion {
namespace {

// Closes all three files and forgets the opening. Returns the first failure.
std::error_code CloseAllFiles(FileSet& files, std::string* leftover) noexcept {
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

// The number of characters a UTF-8 sequence starting with `lead` has bytes for.
size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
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
  if (e) throw SystemError(e);
  if (SameFile(existing, files.database.info())) throw IoError(kOutputIsDatabase);
}

bool DatabaseChanged(FileSet& files, std::error_code* lookupFailure) noexcept {
  FileInfo now;
  std::error_code e = files.system->Identify(files.database.path(), &now);
  if (e == std::errc::no_such_file_or_directory) return true;  // renamed or removed
  if (e) {
    *lookupFailure = e;
    return false;
  }
  return !SameAndUnchanged(now, files.database.info());
}

void RequireDatabaseUnchanged(FileSet& files) {
  std::error_code lookupFailure;
  if (DatabaseChanged(files, &lookupFailure)) throw IoError(kDatabaseChanged);
  if (lookupFailure) throw SystemError(lookupFailure);
}

void CloseFileSet(FileSet& files) {
  std::string leftover;
  if (std::error_code e = CloseAllFiles(files, &leftover)) throw IoError(ErrorCodeFromSystem(e), leftover);
}

void RethrowNotingLeftover(const std::string& leftover) {
  if (leftover.empty()) throw;
  try {
    throw;
  } catch (const IoError& e) {
    throw IoError(e.code(), leftover);
  } catch (const std::exception& e) {
    throw std::runtime_error(e.what() + LeftoverSentence(leftover));
  }
}

void CheckPathLength(const std::string& path) {
  // A well-formed sequence is one character; every byte of a malformed one
  // counts as a character of its own, as a system decoding the path shows it.
  size_t characters = 0;
  for (size_t i = 0; i < path.size(); ++characters) {
    size_t length = SequenceLength(static_cast<unsigned char>(path[i]));
    bool wellFormed = i + length <= path.size();
    for (size_t k = 1; wellFormed && k < length; ++k)
      wellFormed = (static_cast<unsigned char>(path[i + k]) & 0xC0) == 0x80;
    i += wellFormed ? length : 1;
  }
  if (characters > kMaxPathCharacters) throw IoError(kInvalidFilename);
}

}  // namespace motion

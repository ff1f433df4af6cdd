// The file set: the database, the output being built beside it and the
// replacements, which opening a database and the splice share, and what the
// opening found out about the database's front part.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "motion/error.h"
#include "motion/file/file_system.h"
#include "motion/file/input_file.h"
#include "motion/file/output_file.h"

namespace motion {

// The front part of an opened database: header, names and index table.
struct FrontPart {
  uint32_t nameCount = 0;     // N
  uint32_t indexCount = 0;    // M
  int64_t motionSection = 0;  // offset of the motion section word, where the front part ends
};

struct FileSet {
  explicit FileSet(FileSystem& fileSystem = SystemFileSystem()) : system(&fileSystem) {}

  FileSystem* system;
  InputFile database;               // only ever read
  OutputFile output;                // built under a temporary and committed whole
  std::vector<InputFile> motions;   // the replacements, only ever read
  std::optional<FrontPart> front;   // set by a successful opening

  bool IsDatabaseOpen() const { return front.has_value(); }
};

// Closes every file and removes the unfinished output, leaving no database
// open and any earlier output untouched. Raises the first failure once
// everything is closed, naming a temporary that could not be removed.
void CloseFileSet(FileSet& files);
// The same for cleaning up after a failure: never raises. Returns the path
// of a temporary that could not be removed, or "".
std::string DiscardFileSet(FileSet& files) noexcept;
// Closes the replacements, raising nothing.
void CloseReplacements(FileSet& files) noexcept;

// Refuses an output path that leads to the open database itself, by
// whatever name or link: renaming over it would replace the database.
void RefuseOutputOverDatabase(FileSet& files, const std::string& outputPath);

// Refuses to go on when the database's path no longer leads to the file the
// opening read, or that file has changed since: what was read would be a mix
// of two files. Checked just before an output is given its name.
void RequireDatabaseUnchanged(FileSet& files);
// Whether the database's path now leads to another file, or to it changed
// since the opening. A lookup that fails says no and puts its failure in
// `*lookupFailure`.
bool DatabaseChanged(FileSet& files, std::error_code* lookupFailure) noexcept;
// For a catch block: when `error` comes of the database changing underfoot
// (the change itself, or a short read of a database that has changed since
// the opening), closes the file set, as what the opening read is stale, and
// raises "database changed", naming a temporary that could not be removed.
// Otherwise returns, leaving the file set as it is.
void RethrowIfDatabaseChanged(FileSet& files, const IoError& error);

// Refuses to go on when a replacement changed while it was open: the output
// could hold part of it before and part after. Checked once every byte of
// the replacements is in the output, while they are still open.
void RequireReplacementsUnchanged(FileSet& files);
// Whether any replacement changed since it was opened, as above.
bool ReplacementChanged(FileSet& files, std::error_code* lookupFailure) noexcept;

// For a catch block: raises the error being handled again, adding that the
// temporary `leftover` could not be removed when it is not "".
[[noreturn]] void RethrowNotingLeftover(const std::string& leftover);

// Paths longer than this many characters are refused before anything is
// opened or created.
inline constexpr size_t kMaxPathCharacters = 259;
void CheckPathLength(const std::string& path);

}  // namespace motion

// The file set: the three paths and three files that opening a database and
// the splice share, and the lockstep transfer between the two database files.
#pragma once

#include <cstdint>
#include <string>

#include "motion/binary_file.h"
#include "motion/database_cursor.h"
#include "motion/file_system.h"
#include "motion/output_builder.h"

namespace motion {

struct FileSet {
  explicit FileSet(FileSystem& system = SystemFileSystem())
      : DatabaseFile(system), NewDatabaseFile(system), MotionFile(system) {}

  std::string DatabaseFileName;
  std::string NewDatabaseFileName;
  std::string MotionFileName;
  BinaryFile DatabaseFile;     // only ever read
  BinaryFile NewDatabaseFile;  // the output, built under a temporary and committed whole
  BinaryFile MotionFile;       // the replacement, only ever read

  DatabaseCursor database;  // the position of DatabaseFile
  OutputBuilder output;     // what NewDatabaseFile holds

  // Set by a successful opening; frontLength is -1 while no database is open.
  int64_t frontLength = -1;
  uint32_t nameCount = 0;
  uint32_t indexCount = 0;

  bool IsDatabaseOpen() const { return frontLength >= 0; }
};

// Moves the next `count` bytes from the database to the output, so that the
// output always holds exactly the bytes read from the database so far. When
// `field` is given the bytes are also copied there.
void Transfer(FileSet& files, int64_t count, void* field = nullptr);

// Closes all three files and removes the unfinished output, leaving no
// database open and any earlier output untouched. Raises the first failure
// once everything is closed.
void CloseFileSet(FileSet& files);
// The same for cleaning up after a failure: never raises.
void DiscardFileSet(FileSet& files) noexcept;
// For a catch block after the file set was discarded: raises the error being
// handled again, noting the output's temporary if it could not be removed.
[[noreturn]] void RethrowNotingLeftover(FileSet& files);

// Paths longer than this many characters are refused before anything is
// opened or created.
inline constexpr size_t kMaxPathCharacters = 259;
void CheckPathLength(const std::string& path);

}  // namespace motion

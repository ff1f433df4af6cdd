#include "motion/file_set.h"

#include <exception>
#include <stdexcept>

#include "motion/error.h"

namespace motion {

void Transfer(FileSet& files, int64_t count, void* field) {
  if (files.NewDatabaseFile.IsOpen() && files.output.length() != files.database.position())
    throw std::logic_error("output out of step with the database");
  if (field)
    files.database.Read(field, static_cast<size_t>(count));
  else
    files.database.Skip(count);
  if (files.NewDatabaseFile.IsOpen()) {
    files.output.AppendDatabaseBytes(count);
    files.output.CopyAheadIfLarge();
  }
}

namespace {

// Closes all three files, once the output's helper copy has stopped, and
// forgets the opening. Returns the first failure's errno, or 0.
int CloseAllFiles(FileSet& files) noexcept {
  files.output.Abandon();
  const int failures[] = {files.DatabaseFile.Discard(), files.NewDatabaseFile.Discard(),
                          files.MotionFile.Discard()};
  files.frontLength = -1;
  files.nameCount = files.indexCount = 0;
  for (int e : failures) {
    if (e) return e;
  }
  return 0;
}

}  // namespace

void DiscardFileSet(FileSet& files) noexcept { CloseAllFiles(files); }

void CloseFileSet(FileSet& files) {
  if (int e = CloseAllFiles(files)) throw IoError(ErrorCodeFromErrno(e), files.NewDatabaseFile.TakeLeftover());
}

void RethrowNotingLeftover(FileSet& files) {
  std::exception_ptr current = std::current_exception();
  std::string leftover = files.NewDatabaseFile.TakeLeftover();
  if (!leftover.empty()) {
    try {
      std::rethrow_exception(current);
    } catch (const IoError& e) {
      throw IoError(e.code(), leftover);
    } catch (...) {
    }
  }
  std::rethrow_exception(current);
}

void CheckPathLength(const std::string& path) {
  size_t characters = 0;
  for (unsigned char byte : path) {
    if ((byte & 0xC0) != 0x80) ++characters;  // count UTF-8 lead bytes only
  }
  if (characters > kMaxPathCharacters) throw IoError(kInvalidFilename);
}

}  // namespace motion

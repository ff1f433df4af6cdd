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

void DiscardFileSet(FileSet& files) noexcept {
  files.output.Abandon();
  files.DatabaseFile.Discard();
  files.NewDatabaseFile.Discard();
  files.MotionFile.Discard();
  files.frontLength = -1;
  files.nameCount = files.indexCount = 0;
}

void CloseFileSet(FileSet& files) {
  files.output.Abandon();
  int failures[] = {files.DatabaseFile.Discard(), files.NewDatabaseFile.Discard(), files.MotionFile.Discard()};
  DiscardFileSet(files);
  std::string leftover = files.NewDatabaseFile.TakeLeftover();
  for (int e : failures) {
    if (e) throw IoError(ErrorCodeFromErrno(e), leftover);
  }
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

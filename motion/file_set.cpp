#include "motion/file_set.h"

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
  if (files.NewDatabaseFile.IsOpen()) files.output.AppendDatabaseBytes(count);
}

void DiscardFileSet(FileSet& files) noexcept {
  files.DatabaseFile.Discard();
  files.NewDatabaseFile.Discard();
  files.MotionFile.Discard();
  files.frontLength = -1;
  files.nameCount = files.indexCount = 0;
}

void CloseFileSet(FileSet& files) {
  int failures[] = {files.DatabaseFile.Discard(), files.NewDatabaseFile.Discard(), files.MotionFile.Discard()};
  DiscardFileSet(files);
  for (int e : failures) {
    if (e) throw IoError(ErrorCodeFromErrno(e));
  }
}

void CheckPathLength(const std::string& path) {
  size_t characters = 0;
  for (unsigned char byte : path) {
    if ((byte & 0xC0) != 0x80) ++characters;  // count UTF-8 lead bytes only
  }
  if (characters > kMaxPathCharacters) throw IoError(kInvalidFilename);
}

}  // namespace motion

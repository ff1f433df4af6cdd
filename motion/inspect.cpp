/*
 * Feeds a visitor the layout of one database, opened without an output: the front counts, then
 * each motion, then the end. Walk moves two cursors in step, one over the names and one over the
 * records, so that name k meets record k. A failure, the visitor's own included, discards the file
 * set before it is rethrown.
 */
#include "motion/inspect.h"

#include "motion/format.h"
#include "motion/opening.h"

namespace motion {
namespace {

void Walk(FileSet& files, LayoutVisitor& visitor) {
  visitor.Front(files.nameCount, files.indexCount, files.frontLength);
  // Names are read again beside the walk so that memory does not grow with N.
  DatabaseCursor names;
  names.Reset(&files.DatabaseFile, files.database.length(), kNamesOffset);
  Transfer(files, kSizeWordSize);  // the motion section word
  for (uint32_t k = 0; k < files.nameCount; ++k) {
    unsigned char field[kNameFieldSize];
    names.Read(field, kNameFieldSize);
    RecordLayout record = WalkRecord(files);
    visitor.Motion(k, DecodeName(field), record);
  }
  // The walk stands just past the last record: ending at 990 in a file of 1000, it reports 10
  // bytes left.
  int64_t end = files.database.position();
  int64_t length = files.database.length();
  unsigned char leading[4];
  unsigned char trailing[4];
  files.DatabaseFile.ReadExactAt(leading, 4, 0);
  files.DatabaseFile.ReadExactAt(trailing, 4, length - 4);
  visitor.End(end, length - end, LoadWord(leading), LoadWord(trailing));
}

}  // namespace

void InspectDatabase(FileSet& files, const std::string& path, LayoutVisitor& visitor) {
  OpenDatabase(files, path, [](const std::string&) {}, OutputMode::kNone);
  try {
    Walk(files, visitor);
  } catch (...) {
    DiscardFileSet(files);
    throw;
  }
  CloseFileSet(files);
}

}  // namespace motion

/*
 * Opens a database for reading only and hands a visitor its front part, each named record and the
 * sizes around the end. Two cursors run through the one file in step, one in the name table and
 * one in the records. A failure of the walk goes to FailClosing; otherwise the files are closed
 * here.
 */
#include "motion/engine/inspect.h"

#include "motion/format/database_cursor.h"
#include "motion/format/layout.h"
#include "motion/engine/failure.h"
#include "motion/engine/opening.h"
#include "motion/format/record_head.h"

namespace motion {
namespace {

void Walk(FileSet& files, LayoutVisitor& visitor) {
  const FrontPart& front = files.front();
  visitor.Front(front);
  // Names are read beside the walk so that memory does not grow with N.
  DatabaseCursor names(files.database(), kNamesOffset);
  DatabaseCursor records = CursorAtFirstRecord(files.database(), front.motionSection);
  for (uint32_t k = 0; k < front.nameCount; ++k) {
    unsigned char field[kNameFieldSize];
    names.Read(field, kNameFieldSize);
    RecordLayout record = WalkRecord(records);
    visitor.Motion(k, DecodeName(field), record);
  }
  const int64_t end = records.position();
  const int64_t length = files.database().length();
  unsigned char leading[4];
  unsigned char trailing[4];
  files.database().ReadExactAt(leading, 4, 0);
  // Not negative: the opening has already read words of this file, so it holds at least four
  // bytes.
  files.database().ReadExactAt(trailing, 4, length - 4);
  visitor.End(end, length - end, LoadWord(leading), LoadWord(trailing));
}

}  // namespace

void InspectDatabase(FileSet& files, const std::string& path, LayoutVisitor& visitor) {
  OpenDatabase(files, path, nullptr, OutputMode::kNone);
  if (const std::optional<Failure> failure = Attempt([&] { Walk(files, visitor); })) files.FailClosing(*failure);
  files.Close();
}

}  // namespace motion

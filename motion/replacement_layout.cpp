/*
 * Reads a replacement's file length and the length its own record head gives; when the file ends
 * inside that head, layoutLength keeps its initial value.
 */
#include "motion/replacement_layout.h"

#include "motion/database_cursor.h"
#include "motion/error.h"
#include "motion/plan.h"

namespace motion {

ReplacementLayout ReadReplacementLayout(InputFile& replacement) {
  ReplacementLayout layout;
  layout.fileLength = replacement.length();
  DatabaseCursor cursor(replacement, 0);
  try {
    layout.layoutLength = ReadRecordHead(cursor).length;
  } catch (const IoError& e) {
    if (e.code() != kReadBeyondEnd) throw;
  }
  return layout;
}

}  // namespace motion

#include "motion/engine/replacement_layout.h"

#include "motion/format/database_cursor.h"
#include "motion/error.h"
#include "motion/engine/failure.h"
#include "motion/format/record_head.h"

namespace motion {

ReplacementLayout ReadReplacementLayout(InputFile& replacement) {
  ReplacementLayout layout;
  layout.fileLength = replacement.length();
  DatabaseCursor cursor(replacement, 0);
  // Too short to hold the fields is an answer, not a failure.
  const std::optional<Failure> failure = Attempt([&] { layout.layoutLength = ReadRecordHead(cursor).length; });
  if (failure && !(failure->isIoError() && failure->code() == kReadBeyondEnd)) failure->Raise({});
  return layout;
}

}  // namespace motion

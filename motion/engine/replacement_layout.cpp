#include "motion/engine/replacement_layout.h"

#include "motion/format/database_cursor.h"
#include "motion/error.h"
#include "motion/engine/failure.h"
#include "motion/format/layout.h"
#include "motion/format/name_escape.h"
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

namespace {

// The motion as the user knows it: its position and its name as `list`
// prints it, read from its name field now that the line needs it.
std::string MotionLabel(InputFile& database, int64_t position) {
  unsigned char field[kNameFieldSize];
  database.ReadExactAt(field, sizeof field, NameFieldOffset(position));
  return "motion " + std::to_string(position) + " \"" + EscapeName(DecodeName(field)) + "\"";
}

}  // namespace

std::optional<Refusal> RequireWholeRecords(FileSet& files, const std::vector<int64_t>& positions,
                                           const std::vector<std::string>& names, const SplicePlan& plan) {
  for (const SplicePiece& piece : plan.pieces) {
    const ReplacementLayout layout = ReadReplacementLayout(files.replacements()[piece.choice]);
    if (layout.fits()) continue;
    std::string line = MotionLabel(files.database(), positions[piece.choice]) + ": " + names[piece.choice] + " is " +
                       std::to_string(layout.fileLength) + (layout.fileLength == 1 ? " byte" : " bytes") + " long";
    if (layout.layoutLength)
      line += ", but its own record layout gives " + std::to_string(*layout.layoutLength);
    else
      line += ", too short to hold the record layout it begins";
    return Refusal{kSpliceRefused, line + "; nothing written"};
  }
  return std::nullopt;
}

}  // namespace motion

/*
 * Finds a chosen record by walking all those before it, since a record's length is known only from
 * its own contents, then works out the output's length. PlanSplice calls WalkRecord repeatedly on
 * one cursor, so each call must leave it exactly at the start of the next record.
 */
#include "motion/plan.h"

#include <stdexcept>
#include <string>

#include "motion/error.h"
#include "motion/format.h"

namespace motion {

RecordLayout WalkRecord(DatabaseCursor& cursor) {
  RecordLayout record;
  record.offset = cursor.position();
  unsigned char fixedPart[kRecordFixedPartSize];
  cursor.Read(fixedPart, sizeof fixedPart);
  bool anySelector = false;
  for (int i = 0; i < kSelectorCount; ++i) {
    anySelector = anySelector || LoadWord(fixedPart + kRecordSelectorsOffset + 4 * i) != 0;
  }
  // A single nonzero selector word makes the record short, with a fixed length; when all are zero,
  // the length depends on the two counts in the tail.
  if (anySelector) {
    cursor.Skip(kShortRecordSize - kRecordFixedPartSize);
  } else {
    unsigned char tail[kLongTailFixedSize];
    cursor.Read(tail, sizeof tail);
    record.longForm = true;
    record.keyCount = LoadWord(tail);
    record.pairCount = LoadWord(tail + 8);
    cursor.Skip(LongRecordLength(record.keyCount, record.pairCount) - kLongRecordBaseSize);
  }
  record.length = cursor.position() - record.offset;
  return record;
}

SplicePlan PlanSplice(InputFile& database, const FrontPart& front, int64_t selected, int64_t replacementLength,
                      const WalkProgress& progress) {
  // With no motions every index is refused, so past this check the loop runs at least once and
  // fills `record`.
  if (selected < 0 || selected >= int64_t{front.nameCount})
    throw std::out_of_range("motion index " + std::to_string(selected) + " is out of range: the database has " +
                            std::to_string(front.nameCount) + " motions");
  DatabaseCursor cursor(database, front.motionSection);
  cursor.Skip(kSizeWordSize);  // the motion section word
  constexpr int64_t kProgressStep = int64_t{1} << 20;
  int64_t nextProgress = cursor.position() + kProgressStep;
  RecordLayout record;
  for (int64_t k = 0; k <= selected; ++k) {
    record = WalkRecord(cursor);
    if (progress && record.offset >= nextProgress) {
      progress(record.offset);  // everything before record k is walked and in the file
      // Counting from the record just reported keeps calls at least 1 MiB apart.
      nextProgress = record.offset + kProgressStep;
    }
  }

  SplicePlan plan;
  plan.recordOffset = record.offset;
  plan.recordLength = record.length;
  plan.replacementLength = replacementLength;
  plan.databaseLength = database.length();
  // Replacing 300 bytes of a 1000-byte database with 500 gives 1200.
  plan.newLength = plan.databaseLength - plan.recordLength + replacementLength;
  if (plan.newLength > kMaxFileLength) throw IoError(kFileTooLarge);
  return plan;
}

}  // namespace motion

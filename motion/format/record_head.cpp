#include "motion/format/record_head.h"

#include "motion/format/layout.h"

namespace motion {

RecordLayout ReadRecordHead(DatabaseCursor& cursor) {
  RecordLayout record;
  record.offset = cursor.position();
  unsigned char fixedPart[kRecordFixedPartSize];
  cursor.Read(fixedPart, sizeof fixedPart);
  bool anySelector = false;
  for (int i = 0; i < kSelectorCount; ++i) {
    anySelector = anySelector || LoadWord(fixedPart + kRecordSelectorsOffset + int64_t{4} * i) != 0;
  }
  if (anySelector) {
    record.length = kShortRecordSize;
  } else {
    unsigned char tail[kLongTailFixedSize];
    cursor.Read(tail, sizeof tail);
    record.longForm = true;
    record.keyCount = LoadWord(tail);
    record.pairCount = LoadWord(tail + 8);
    record.length = LongRecordLength(record.keyCount, record.pairCount);
  }
  return record;
}

RecordLayout WalkRecord(DatabaseCursor& cursor) {
  const RecordLayout record = ReadRecordHead(cursor);
  cursor.Skip(record.end() - cursor.position());
  return record;
}

}  // namespace motion

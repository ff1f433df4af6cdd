#include "motion/format/record_head.h"

#include "motion/format/layout.h"

namespace motion {

bool IsLongForm(const unsigned char* fixedPart) {
  for (int i = 0; i < kSelectorCount; ++i)
    if (LoadWord(fixedPart + kRecordSelectorsOffset + int64_t{4} * i) != 0) return false;
  return true;
}

RecordLayout RecordFromHead(const unsigned char* head, int64_t offset) {
  RecordLayout record;
  record.offset = offset;
  if (!IsLongForm(head)) {
    record.length = kShortRecordSize;
    return record;
  }
  const unsigned char* tail = head + kRecordFixedPartSize;
  record.longForm = true;
  record.keyCount = LoadWord(tail);
  record.pairCount = LoadWord(tail + 8);
  record.length = LongRecordLength(record.keyCount, record.pairCount);
  return record;
}

RecordLayout ReadRecordHead(DatabaseCursor& cursor) {
  const int64_t offset = cursor.position();
  unsigned char head[kMaxRecordHeadSize];
  cursor.Read(head, kRecordFixedPartSize);
  if (IsLongForm(head)) cursor.Read(head + kRecordFixedPartSize, kLongTailFixedSize);
  return RecordFromHead(head, offset);
}

RecordLayout WalkRecord(DatabaseCursor& cursor) {
  const RecordLayout record = ReadRecordHead(cursor);
  // The head has already moved the cursor, so only the remainder is skipped.
  cursor.Skip(record.end() - cursor.position());
  return record;
}

}  // namespace motion

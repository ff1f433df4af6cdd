// A motion record's head: the fields that decide its length, read at a
// cursor. Every walk of the records reads them this one way.
#pragma once

#include <cstdint>

#include "motion/format/database_cursor.h"
#include "motion/format/layout.h"

namespace motion {

struct RecordLayout {
  int64_t offset = 0;
  int64_t length = 0;
  bool longForm = false;
  uint32_t keyCount = 0;   // K, long form only
  uint32_t pairCount = 0;  // J, long form only

  [[nodiscard]] int64_t end() const { return offset + length; }
};

// The most bytes a record's head takes: the fixed part, and for the long
// form the fixed words of its tail.
inline constexpr int64_t kMaxRecordHeadSize = kRecordFixedPartSize + kLongTailFixedSize;

// The record-length rule, on bytes in hand: whether the record whose fixed
// part (kRecordFixedPartSize bytes) is at `fixedPart` has the long form, and
// so a head of kMaxRecordHeadSize bytes.
[[nodiscard]] bool IsLongForm(const unsigned char* fixedPart);
// The layout of the record at `offset` from its head's bytes: the fixed
// part, and for the long form the tail's words after it. Every reader of
// records, the cursor's walk and the fed scan alike, takes lengths from here.
[[nodiscard]] RecordLayout RecordFromHead(const unsigned char* head, int64_t offset);

// Reads only the fields that decide the length of the record at the cursor
// (a short read when they are not all there) and leaves the cursor after
// them, the record's length taken from them whatever follows.
[[nodiscard]] RecordLayout ReadRecordHead(DatabaseCursor& cursor);
// Reads the record at the cursor and moves past it. The bytes after its
// head are skipped, not read; a record that reaches past the end of the
// file is a short read.
RecordLayout WalkRecord(DatabaseCursor& cursor);

}  // namespace motion

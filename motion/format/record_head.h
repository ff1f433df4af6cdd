// A motion record's head: the fields that decide its length, read at a
// cursor. Every walk of the records reads them this one way.
#pragma once

#include <cstdint>

#include "motion/format/database_cursor.h"

namespace motion {

struct RecordLayout {
  int64_t offset = 0;
  int64_t length = 0;
  bool longForm = false;
  uint32_t keyCount = 0;   // K, long form only
  uint32_t pairCount = 0;  // J, long form only

  [[nodiscard]] int64_t end() const { return offset + length; }
};

// Reads only the fields that decide the length of the record at the cursor
// (a short read when they are not all there) and leaves the cursor after
// them, the record's length taken from them whatever follows.
[[nodiscard]] RecordLayout ReadRecordHead(DatabaseCursor& cursor);
// Reads the record at the cursor and moves past it. The bytes after its
// head are skipped, not read; a record that reaches past the end of the
// file is a short read.
RecordLayout WalkRecord(DatabaseCursor& cursor);

}  // namespace motion

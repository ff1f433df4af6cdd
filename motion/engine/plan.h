// The plan of a splice: where each chosen record lies and how long the output
// will be, found by a walk that only reads, before any byte is written.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "motion/format/database_cursor.h"
#include "motion/engine/file_set.h"

namespace motion {

struct RecordLayout {
  int64_t offset = 0;
  int64_t length = 0;
  bool longForm = false;
  uint32_t keyCount = 0;   // K, long form only
  uint32_t pairCount = 0;  // J, long form only
};

// Reads the record at the cursor and moves past it. The bytes after its
// fixed part are skipped, not read; a record that reaches past the end of
// the file is a short read.
RecordLayout WalkRecord(DatabaseCursor& cursor);
// The first half of WalkRecord: reads only the fields that decide the
// record's length (a short read when they are not all there) and leaves the
// cursor after them, the record's length taken from them whatever follows.
RecordLayout ReadRecordHead(DatabaseCursor& cursor);

// Walks from the motion section word through record `selected`, which must
// name a motion, and returns its layout.
RecordLayout LocateRecord(InputFile& database, const FrontPart& front, int64_t selected);

// One record to replace, by its list position, with the whole content of a
// replacement of `replacementLength` bytes.
struct RecordChoice {
  int64_t selected = 0;
  int64_t replacementLength = 0;
};

// One chosen record as the walk found it.
struct SplicePiece {
  int64_t recordOffset = 0;
  int64_t recordLength = 0;
  int64_t replacementLength = 0;
  size_t choice = 0;  // which of the choices, and so which replacement

  int64_t recordEnd() const { return recordOffset + recordLength; }
};

struct SplicePlan {
  std::vector<SplicePiece> pieces;  // in file order
  int64_t databaseLength = 0;
  int64_t newLength = 0;  // the database, less every chosen record, plus every replacement

  // How far the size words move.
  int64_t delta() const { return newLength - databaseLength; }
  // Where the first chosen record starts: the database is copied as it is up to here.
  int64_t frontEnd() const { return pieces.front().recordOffset; }
};

// Told, now and then, how far the walk has got: every byte before
// `position` lies inside the file and is passed, and `found` holds every
// chosen record that starts before it, in file order.
using PlanProgress = std::function<void(int64_t position, const std::vector<SplicePiece>& found)>;

// Walks once from the motion section word through the last chosen record.
// Refuses no choice at all, a position that names no motion, a record chosen
// twice, a record that cannot be walked, and an output that would reach 2 GiB.
SplicePlan PlanSplice(InputFile& database, const FrontPart& front, const std::vector<RecordChoice>& choices,
                      const PlanProgress& progress = nullptr);

}  // namespace motion

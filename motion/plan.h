// The plan of a splice: where the chosen record lies and how long the output
// will be, found by a walk that only reads, before any byte is written.
#pragma once

#include <cstdint>
#include <functional>

#include "motion/database_cursor.h"
#include "motion/file_set.h"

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

struct SplicePlan {
  int64_t recordOffset = 0;       // p: where record s starts
  int64_t recordLength = 0;       // how long record s is
  int64_t replacementLength = 0;  // the whole replacement takes its place
  int64_t databaseLength = 0;
  int64_t newLength = 0;  // the output's length: database - record + replacement

  // How far the output moves everything after the record, and both size words.
  int64_t delta() const { return newLength - databaseLength; }
  int64_t recordEnd() const { return recordOffset + recordLength; }
};

// Told, now and then, how far the walk has got.
using WalkProgress = std::function<void(int64_t position)>;

// Walks from the motion section word through record `selected`. Refuses a
// position that names no motion, a record that cannot be walked, and an
// output that would reach 2 GiB.
SplicePlan PlanSplice(InputFile& database, const FrontPart& front, int64_t selected, int64_t replacementLength,
                      const WalkProgress& progress = nullptr);

}  // namespace motion

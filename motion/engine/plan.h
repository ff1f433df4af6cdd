// The plan of a splice: where each chosen record lies, how long the output
// will be and where each of its bytes comes from, found by a walk that only
// reads, before any byte is written.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "motion/engine/file_set.h"
#include "motion/engine/output_map.h"
#include "motion/format/record_head.h"
#include "motion/format/record_scan.h"

namespace motion {

// Walks from the motion section word through record `position`, which must
// name a motion, and returns its layout. With an index of this database's
// records, the walk starts at the last checkpoint at or before it instead.
[[nodiscard]] RecordLayout LocateRecord(InputFile& database, const FrontPart& front, int64_t position,
                                        const RecordIndex* index = nullptr);

// One record to replace, by its list position, with the whole content of a
// replacement of `replacementLength` bytes.
struct RecordChoice {
  int64_t position = 0;
  int64_t replacementLength = 0;
};

struct SplicePlan {
  std::vector<SplicePiece> pieces;  // in file order
  OutputMap map;                    // closed: it covers the whole output
  int64_t databaseLength = 0;
  int64_t newLength = 0;  // the database, less every chosen record, plus every replacement

  // How far the size words move.
  [[nodiscard]] int64_t delta() const { return newLength - databaseLength; }
};

// Told, now and then, how far the walk has got: every byte of the database
// before `map.passed()` lies inside the file and is passed, and `map` holds
// every chosen record that starts before it (OutputMap::Add checks that).
using PlanProgress = std::function<void(const OutputMap& map)>;

// Walks once from the motion section word through the last chosen record.
// Refuses no choice at all, a position that names no motion, a record chosen
// twice (ChoiceError), a record that cannot be walked, and an output that
// would reach 2 GiB.
//
// With an index of this database's records, the walk goes on, for each
// chosen record in file order, from the last checkpoint at or before it
// when that lies ahead: a plan for a few records far apart reads a few
// short stretches. The plan is the same with or without one. An index made
// from a file of another length or first record is not used.
[[nodiscard]] SplicePlan PlanSplice(InputFile& database, const FrontPart& front,
                                    const std::vector<RecordChoice>& choices, const PlanProgress& progress = nullptr,
                                    const RecordIndex* index = nullptr);

}  // namespace motion

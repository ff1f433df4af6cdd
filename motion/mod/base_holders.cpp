/*
 * Searches the database for records equal to the bases of selected motions and names the motions
 * that hold them. Both entry points give FindHolders a test that picks the motions; it groups
 * those by base length and hash, walks the records in file order and adds each match to the whole
 * group.
 */
#include "motion/mod/base_holders.h"

#include <map>
#include <set>

#include "motion/engine/plan.h"
#include "motion/format/database_cursor.h"
#include "motion/format/layout.h"

namespace motion::mod {

namespace {

template <typename Wanted>
void FindHolders(FileSet& files, std::vector<MotionReport>& motions, Wanted wanted) {
  // The motions wanted by their base; several mods may share one.
  std::map<std::pair<int64_t, Hash128>, std::vector<MotionReport*>> byBase;
  std::set<int64_t> lengths;
  for (MotionReport& motion : motions) {
    if (!wanted(motion)) continue;
    motion.baseHolders.clear();
    byBase[{motion.motion.baseLength, motion.motion.baseHash}].push_back(&motion);
    lengths.insert(motion.motion.baseLength);
  }
  if (byBase.empty()) return;
  // Counts distinct bases, not motions; the walk ends early once each has its full list.
  size_t unfilled = byBase.size();

  InputFile& database = files.database();
  DatabaseCursor cursor = CursorAtFirstRecord(database, files.front().motionSection);
  for (uint32_t k = 0; k < files.front().nameCount && unfilled > 0; ++k) {
    // Runs before any skip, because the cursor must pass every record to reach the next.
    const RecordLayout record = WalkRecord(cursor);
    if (!lengths.contains(record.length)) continue;
    const auto found = byBase.find({record.length, HashRange(database, record.offset, record.length)});
    // The first motion speaks for its group: the lists are cleared together and grow together, so
    // their sizes stay equal.
    if (found == byBase.end() || found->second.front()->baseHolders.size() >= kMaxBaseHolders) continue;
    unsigned char field[kNameFieldSize];
    database.ReadExactAt(field, sizeof field, NameFieldOffset(k));
    const BaseHolder holder{int64_t{k}, DecodeName(field)};
    for (MotionReport* motion : found->second) motion->baseHolders.push_back(holder);
    if (found->second.front()->baseHolders.size() == kMaxBaseHolders) --unfilled;
  }
}

}  // namespace

void FindBaseHolders(FileSet& files, std::vector<MotionReport>& motions) {
  FindHolders(files, motions, [](const MotionReport& motion) { return motion.outcome == MotionOutcome::kMissing; });
}

void FindBaseHoldersOfConflicts(FileSet& files, std::vector<MotionReport>& motions) {
  FindHolders(files, motions, [](const MotionReport& motion) {
    // A conflict with an earlier mod is left out: the record standing there is that mod's, not the
    // database's.
    return motion.outcome == MotionOutcome::kConflict && !motion.conflictsWith;
  });
}

}  // namespace motion::mod

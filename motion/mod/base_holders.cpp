/*
 * Looks for the base records of motions still marked kMissing elsewhere in the open database. The
 * motions are grouped by base, and each record walked is tested against the groups by length, then
 * by hash. A match's name goes to every motion of its group, and the walk stops early once all
 * groups are full.
 */
#include "motion/mod/base_holders.h"

#include <map>
#include <set>

#include "motion/engine/plan.h"
#include "motion/format/database_cursor.h"
#include "motion/format/layout.h"

namespace motion::mod {

void FindBaseHolders(FileSet& files, std::vector<MotionReport>& motions) {
  // The missing motions by their base; several mods may share one.
  std::map<std::pair<int64_t, Hash128>, std::vector<MotionReport*>> byBase;
  std::set<int64_t> lengths;
  for (MotionReport& motion : motions) {
    if (motion.outcome != MotionOutcome::kMissing) continue;
    byBase[{motion.motion.baseLength, motion.motion.baseHash}].push_back(&motion);
    lengths.insert(motion.motion.baseLength);
  }
  if (byBase.empty()) return;
  // Counts groups, not motions: those sharing a base fill together, so front() speaks for its
  // whole group.
  size_t unfilled = byBase.size();

  InputFile& database = files.database();
  DatabaseCursor cursor = CursorAtFirstRecord(database, files.front().motionSection);
  for (uint32_t k = 0; k < files.front().nameCount && unfilled > 0; ++k) {
    const RecordLayout record = WalkRecord(cursor);
    if (!lengths.contains(record.length)) continue;
    const auto found = byBase.find({record.length, HashRange(database, record.offset, record.length)});
    if (found == byBase.end() || found->second.front()->baseHolders.size() >= kMaxBaseHolders) continue;
    unsigned char field[kNameFieldSize];
    database.ReadExactAt(field, sizeof field, NameFieldOffset(k));
    const BaseHolder holder{int64_t{k}, DecodeName(field)};
    for (MotionReport* motion : found->second) motion->baseHolders.push_back(holder);
    // Reached once per group, since a full one is passed over above before its name is read.
    if (found->second.front()->baseHolders.size() == kMaxBaseHolders) --unfilled;
  }
}

}  // namespace motion::mod

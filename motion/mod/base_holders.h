// Where a missing motion's record went: a game update renames or reorders
// motions, and the record a mod was made from often survives under another
// name.
#pragma once

#include "motion/engine/file_set.h"
#include "motion/mod/apply_report.h"

namespace motion::mod {

// Fills the baseHolders of every missing motion of `motions` with the
// motions of the open database whose record is exactly its base (length
// and hash), up to kMaxBaseHolders each. One walk of the records; only a
// record whose length is some missing base's is hashed, each at most once,
// and nothing is kept per record.
void FindBaseHolders(FileSet& files, std::vector<MotionReport>& motions);

// The same for every motion judged in conflict with the database: its
// position holds neither its base nor its new record, and a game update
// that renamed the motion and put another under its name leaves the base
// elsewhere. Holders found for those motions before are replaced.
void FindBaseHoldersOfConflicts(FileSet& files, std::vector<MotionReport>& motions);

}  // namespace motion::mod

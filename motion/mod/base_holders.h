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

}  // namespace motion::mod

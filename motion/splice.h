// The splice: put the whole content of a replacement file in place of one
// motion record of the open database, and commit the result as DATABASE_new.
#pragma once

#include <cstdint>
#include <string>

#include "motion/file_set.h"

namespace motion {

// Replaces record `selected` (a list position, 0 or more, below N) with the
// whole content of `motionPath`, in three steps: open the replacement, plan
// by a walk that only reads, write and commit. Then closes the file set.
//
// Until the commit, a failure leaves the file set as the opening left it and
// the temporary empty, so that the splice can be run again; only if the
// temporary cannot be emptied is the file set closed. Either way no partial
// output is left on disk.
void Splice(FileSet& files, int64_t selected, const std::string& motionPath);

}  // namespace motion

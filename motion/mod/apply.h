// Applying mods to a copy of the database, in the order given, in one walk
// and one write: each motion of each mod is found by its name and
// occurrence, its record is checked against the base the mod was made from,
// as the database and the mods before it leave it, and then the splice
// replaces them all at once.
#pragma once

#include <string>
#include <vector>

#include "motion/engine/file_set.h"
#include "motion/mod/apply_report.h"

namespace motion::mod {

// Reads and checks every mod (raising ModError) before the database is
// opened, then opens `database` with its output at options.outputPath,
// judges every motion and, unless it refuses, has nothing to do or is a dry
// run, splices. A database that holds the mods already is written unchanged
// to an output path given, and to no DATABASE_new. The file set is closed
// after.
ApplyReport ApplyMods(FileSet& files, const std::string& database, const std::vector<std::string>& modFolders,
                      const ApplyOptions& options);

}  // namespace motion::mod

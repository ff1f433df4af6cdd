// Turning the motions a user named on the command line into list positions.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "motion/engine/file_set.h"
#include "motion/engine/opening.h"

namespace cli {

// A name as `list` prints it, with the digits of each \xNN escape in upper
// case, as `list` writes them: \x9d and \x9D name the same motion.
std::string NormalizeListedName(const std::string& name);

// Opens `database` into `files` and finds the position of each choice: a
// name is the first motion whose name, as `list` prints it (escapes in
// either case) or as `list --json` gives it decoded, equals it. Names are
// decoded only when some choice is by name. Returns nothing, after one line
// on `err`, when a name is missing, when the two readings of a name find
// different motions, or when a position is out of range.
std::optional<std::vector<int64_t>> OpenAndResolve(motion::FileSet& files, const std::string& database,
                                                   const std::vector<MotionChoice>& choices, motion::OutputMode mode,
                                                   const std::string& outputPath, std::ostream& err);

}  // namespace cli

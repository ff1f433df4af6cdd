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

// Opens `database` into `files` and finds the position of each choice: a
// name is the first motion whose name, as `list` prints it, equals it. Names
// are decoded only when some choice is by name. Returns nothing, after one
// line on `err`, when a name is missing or an index is out of range.
std::optional<std::vector<int64_t>> OpenAndResolve(motion::FileSet& files, const std::string& database,
                                                   const std::vector<MotionChoice>& choices,
                                                   motion::OutputMode mode, const std::string& outputPath,
                                                   std::ostream& err);

}  // namespace cli

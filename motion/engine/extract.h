// Taking one motion record out of the open database into a file of its own.
#pragma once

#include <cstdint>
#include <string>

#include "motion/engine/file_set.h"

namespace motion {

// Writes the bytes of record `position` (a list position below N), as the
// walk finds them, to `outputPath` through a temporary that takes the name
// only when complete. A record that cannot be walked writes nothing; an
// output path that leads to the database itself is refused. Closes the file
// set, whatever happens.
void ExtractMotion(FileSet& files, int64_t position, const std::string& outputPath);

}  // namespace motion

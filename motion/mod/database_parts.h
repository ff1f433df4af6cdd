// The parts of a database beside its motions, each compared as bytes
// between A and B. The size words are left out: they hold the file's
// length, which moves with the records.
#pragma once

#include <cstdint>

#include "motion/mod/diff_files.h"

namespace motion::mod {

// The header's bytes after the leading size word, up to the name count.
[[nodiscard]] bool SameHeader(DiffFiles& files);
// The index table: its entry count and its entries.
[[nodiscard]] bool SameIndexTable(DiffFiles& files);
// The word that opens the motion section.
[[nodiscard]] bool SameSectionWord(DiffFiles& files);
// The bytes after the records, which end at `recordsEndA` in A and
// `recordsEndB` in B, but for each file's last four bytes, the trailing
// size word.
[[nodiscard]] bool SameTail(DiffFiles& files, int64_t recordsEndA, int64_t recordsEndB);

}  // namespace motion::mod

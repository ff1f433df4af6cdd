// How the next walk of a spliced database will read a replacement at the
// place of the record it replaces.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "motion/engine/plan.h"
#include "motion/engine/splice.h"
#include "motion/file/input_file.h"

namespace motion {

// A record's length follows from its first bytes alone, which lie inside
// any record that is as long as it says. So the walk reads a replacement
// at its place as a record that ends exactly where the replacement ends if
// and only if the replacement, read alone, is a record of its own length;
// otherwise every later walk of the output goes astray or fails.
struct ReplacementLayout {
  int64_t fileLength = 0;
  // The length its own record layout gives; none when the replacement is
  // too short to hold the fields that decide it.
  std::optional<int64_t> layoutLength;

  [[nodiscard]] bool fits() const { return layoutLength == fileLength; }
};

// Reads the fields of `replacement`, from its start, that decide a record's
// length, with the walk's own reading of them.
[[nodiscard]] ReplacementLayout ReadReplacementLayout(InputFile& replacement);

// A plan check that refuses a replacement the next walk of the output would
// not read as one whole record: every motion after it would be found in the
// wrong place. `names[i]` is how the user knows the replacement of choice i
// (its path, its file name). The refusal's text names the motion, the file
// and the two lengths, and is the same for every front; each adds what the
// user can do about it. Only the plan's chosen records are checked, each of
// which the plan has just walked cleanly.
[[nodiscard]] std::optional<Refusal> RequireWholeRecords(FileSet& files, const std::vector<int64_t>& positions,
                                                         const std::vector<std::string>& names, const SplicePlan& plan);

}  // namespace motion

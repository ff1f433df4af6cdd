// The splice: put the whole content of a replacement file in place of motion
// records of the open database, and commit the result as its output.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "motion/engine/file_set.h"
#include "motion/error.h"
#include "motion/engine/plan.h"

namespace motion {

// One motion to replace, by its list position, and the file that takes its place.
struct MotionReplacement {
  int64_t position = 0;
  std::string path;
};

// Why a plan check refused a splice: the line for the user, and a code.
struct Refusal {
  int code = kSpliceRefused;
  std::string text;
};

// Sees the plan before the output is complete, with the replacements open
// in `files.replacements()` in the order given. A refusal it returns, or an
// error it raises, fails the splice as any other failure before the commit
// would, leaving no output and an empty temporary.
using PlanCheck = std::function<std::optional<Refusal>(const SplicePlan& plan)>;

// Replaces each chosen record (a list position, 0 or more, below N; each at
// most once) with the whole content of its file, in one walk and one write,
// in three steps: open the replacements, plan by a walk that only reads,
// write and commit. Then closes the file set.
//
// Until the commit, a failure leaves the file set as the opening left it and
// the temporary empty, so that the splice can be run again; only if no fresh
// temporary can be had is the file set closed. Either way no partial output
// is left on disk (see SpliceTransaction).
void Splice(FileSet& files, const std::vector<MotionReplacement>& replacements);
// The same, with `check` judging the plan: returns its refusal, if any,
// with nothing written and the file set kept open as on a failure.
[[nodiscard]] std::optional<Refusal> Splice(FileSet& files, const std::vector<MotionReplacement>& replacements,
                                            const PlanCheck& check);

// The same with replacements the caller has open already, having checked
// them: `replacements[i]` takes the place of the motion at list position
// `positions[i]`, and the splice reads those very files, never opening a
// path again. They are the file set's until it closes them; a failure or a
// refusal before the commit closes them too, so that a splice run again
// needs new ones.
[[nodiscard]] std::optional<Refusal> Splice(FileSet& files, const std::vector<int64_t>& positions,
                                            std::vector<InputFile> replacements, const PlanCheck& check = nullptr);

// The same for one motion: the window's splice.
void Splice(FileSet& files, int64_t position, const std::string& motionPath);

}  // namespace motion

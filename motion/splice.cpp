#include "motion/splice.h"

#include "motion/error.h"
#include "motion/front_copy.h"
#include "motion/plan.h"
#include "motion/writer.h"

namespace motion {
namespace {

// After a failure: closes the replacement and leaves an empty temporary for
// a retry. Closes everything when the output is already committed or no
// fresh temporary can be had. Returns a temporary that could not be removed.
std::string KeepOpenedStateForRetry(FileSet& files) noexcept {
  files.motion.Close();
  if (!files.output.IsOpen() || files.output.IsCommitted()) return DiscardFileSet(files);
  if (files.output.IsEmpty()) return {};
  // A fresh temporary, not the old one cut back: a commit that failed half
  // way can leave a file that may never be given a name again.
  std::string leftover;
  const std::string path = files.output.path();
  files.output.Discard(&leftover);
  if (!leftover.empty()) {
    DiscardFileSet(files);
    return leftover;
  }
  try {
    files.output.Create(*files.system, path);
    return {};
  } catch (...) {
    return DiscardFileSet(files);
  }
}

}  // namespace

void Splice(FileSet& files, int64_t selected, const std::string& motionPath) {
  if (!files.IsDatabaseOpen() || !files.output.IsOpen()) throw IoError(kFileNotOpen);
  CheckPathLength(motionPath);
  files.motion.Open(*files.system, motionPath);
  try {
    // Copying ahead of the plan is safe only where no size can make the plan
    // refuse the splice, which must then have written nothing.
    FrontCopy front(files.output, files.database, files.database.length() + files.motion.length() <= kMaxFileLength);
    const SplicePlan plan = PlanSplice(files.database, *files.front, selected, files.motion.length(),
                                       [&](int64_t position) { front.Passed(position); });
    front.Finish(plan);
    SpliceMotion(files.output, files.motion, plan);
    CopyRemainder(files.output, files.database, plan);
    FixSizeWords(files.output, plan);
    files.output.Commit();
  } catch (...) {
    RethrowNotingLeftover(KeepOpenedStateForRetry(files));
  }
  CloseFileSet(files);
}

}  // namespace motion

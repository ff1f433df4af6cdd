#include "motion/engine/splice.h"

#include "motion/error.h"
#include "motion/engine/plan.h"
#include "motion/engine/writer.h"

namespace motion {
namespace {

// After a failure: closes the replacement and leaves an empty temporary for
// a retry. Closes everything when the output is already committed or no
// fresh temporary can be had. Returns a temporary that could not be removed.
std::string KeepOpenedStateForRetry(FileSet& files) noexcept {
  CloseReplacements(files);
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
    files.output.Create(*files.system, path, files.database.info().permissions);
    return {};
  } catch (...) {
    return DiscardFileSet(files);
  }
}

// Closes the replacements once everything is read from them, raising the
// first failure once all are closed: a failure before the commit keeps the
// earlier output, as any other would.
void CloseReadReplacements(FileSet& files) {
  std::error_code first;
  for (InputFile& motion : files.motions) {
    std::error_code e = motion.Close();
    if (!first) first = e;
  }
  files.motions.clear();
  if (first) throw SystemError(first);
}

}  // namespace

void Splice(FileSet& files, const std::vector<MotionReplacement>& replacements, const PlanCheck& check) {
  if (!files.IsDatabaseOpen() || !files.output.IsOpen()) throw IoError(kFileNotOpen);
  for (const MotionReplacement& replacement : replacements) CheckPathLength(replacement.path);
  CloseReplacements(files);
  std::vector<RecordChoice> choices;
  int64_t replacementBytes = 0;
  try {
    for (const MotionReplacement& replacement : replacements) {
      files.motions.emplace_back().Open(*files.system, replacement.path);
      choices.push_back({replacement.selected, files.motions.back().length()});
      replacementBytes += files.motions.back().length();
    }
  } catch (...) {
    CloseReplacements(files);  // nothing else has changed
    throw;
  }
  try {
    // Writing while the walk runs is safe only where no size can make the
    // plan refuse the splice, which must then have written nothing.
    SpliceWriter writer(files.output, files.database, files.motions,
                        files.database.length() + replacementBytes <= kMaxFileLength);
    const SplicePlan plan = PlanSplice(files.database, *files.front, choices,
                                       [&](int64_t position, const std::vector<SplicePiece>& found) {
                                         writer.Passed(position, found);
                                       });
    if (check) check(plan);
    writer.Finish(plan);
    // Every byte of the replacements is in the output now: a change after
    // this cannot tear it, so they need no check later, once closed.
    RequireReplacementsUnchanged(files);
    FixSizeWords(files.output, files.database, files.motions, plan);
    // Everything is read: the output may take a replacement's own name, and
    // on Windows a handle of ours on it would block the rename.
    CloseReadReplacements(files);
    files.output.Commit([&] { RequireDatabaseUnchanged(files); });
  } catch (const IoError& e) {
    // A database changed underfoot may show first as a short read. What the
    // opening read is then stale too: only a fresh opening can go on.
    RethrowIfDatabaseChanged(files, e);
    // So may a replacement that was cut; the opening still holds, and a
    // retry opens the replacements afresh.
    std::error_code ignored;
    if (e.code() == kReadBeyondEnd && ReplacementChanged(files, &ignored))
      throw IoError(kReplacementChanged, KeepOpenedStateForRetry(files));
    RethrowNotingLeftover(KeepOpenedStateForRetry(files));
  } catch (...) {
    RethrowNotingLeftover(KeepOpenedStateForRetry(files));
  }
  CloseFileSet(files);
}

void Splice(FileSet& files, int64_t selected, const std::string& motionPath) {
  Splice(files, {{selected, motionPath}});
}

}  // namespace motion

#include "motion/engine/splice.h"

#include "motion/error.h"
#include "motion/engine/plan.h"
#include "motion/engine/writer.h"

namespace motion {

void Splice(FileSet& files, const std::vector<MotionReplacement>& replacements, const PlanCheck& check) {
  if (!files.IsDatabaseOpen() || !files.output().IsOpen()) throw IoError(kFileNotOpen);
  std::vector<std::string> paths;
  for (const MotionReplacement& replacement : replacements) {
    CheckPathLength(replacement.path);
    paths.push_back(replacement.path);
  }
  files.OpenReplacements(paths);
  try {
    std::vector<RecordChoice> choices;
    int64_t replacementBytes = 0;
    for (size_t i = 0; i < replacements.size(); ++i) {
      const int64_t length = files.replacements()[i].length();
      choices.push_back({replacements[i].selected, length});
      replacementBytes += length;
    }
    // Writing while the walk runs is safe only where no size can make the
    // plan refuse the splice, which must then have written nothing.
    SpliceWriter writer(files.output(), files.database(), files.replacements(),
                        files.database().length() + replacementBytes <= kMaxFileLength);
    const SplicePlan plan = PlanSplice(files.database(), files.front(), choices,
                                       [&](int64_t position, const std::vector<SplicePiece>& found) {
                                         writer.Passed(position, found);
                                       });
    if (check) check(plan);
    writer.Finish(plan);
    // Every byte of the replacements is in the output now: a change after
    // this cannot tear it, so they need no check later, once closed.
    files.RequireReplacementsUnchanged();
    FixSizeWords(files.output(), files.database(), writer.lastWord(), plan);
    // Everything is read: the output may take a replacement's own name, and
    // on Windows a handle of ours on it would block the rename.
    files.CloseReplacements();
    files.CommitOutput();
  } catch (...) {
    files.RethrowKeepingOpening();
  }
  files.Close();
}

void Splice(FileSet& files, int64_t selected, const std::string& motionPath) {
  Splice(files, {{selected, motionPath}});
}

}  // namespace motion

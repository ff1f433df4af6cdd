#include "motion/engine/splice.h"

#include <stdexcept>

#include "motion/error.h"
#include "motion/engine/plan.h"
#include "motion/engine/writer.h"

namespace motion {
namespace {

// The plan, the write and the commit, once the replacements of the motions
// at `selected` are open in the file set, in the same order.
void SpliceOpenReplacements(FileSet& files, const std::vector<int64_t>& selected, const PlanCheck& check) {
  try {
    std::vector<RecordChoice> choices;
    int64_t replacementBytes = 0;
    for (size_t i = 0; i < selected.size(); ++i) {
      const int64_t length = files.replacements()[i].length();
      choices.push_back({selected[i], length});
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

void RequireOpenForSplice(FileSet& files) {
  if (!files.IsDatabaseOpen() || !files.output().IsOpen()) throw IoError(kFileNotOpen);
}

}  // namespace

void Splice(FileSet& files, const std::vector<MotionReplacement>& replacements, const PlanCheck& check) {
  RequireOpenForSplice(files);
  std::vector<std::string> paths;
  std::vector<int64_t> selected;
  for (const MotionReplacement& replacement : replacements) {
    CheckPathLength(replacement.path);
    paths.push_back(replacement.path);
    selected.push_back(replacement.selected);
  }
  files.OpenReplacements(paths);
  SpliceOpenReplacements(files, selected, check);
}

void Splice(FileSet& files, const std::vector<int64_t>& selected, std::vector<InputFile> replacements,
            const PlanCheck& check) {
  RequireOpenForSplice(files);
  if (selected.size() != replacements.size()) throw std::invalid_argument("one replacement for each motion");
  files.AdoptReplacements(std::move(replacements));
  SpliceOpenReplacements(files, selected, check);
}

void Splice(FileSet& files, int64_t selected, const std::string& motionPath) {
  Splice(files, {{selected, motionPath}});
}

}  // namespace motion

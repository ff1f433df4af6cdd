#include "motion/engine/splice.h"

#include "motion/engine/plan.h"
#include "motion/engine/splice_transaction.h"
#include "motion/engine/writer.h"
#include "motion/error.h"

namespace motion {
namespace {

// The plan, the write and the commit, once the replacements of the motions
// at `positions` are open in the file set, in the same order.
std::optional<Refusal> SpliceOpenReplacements(FileSet& files, const std::vector<int64_t>& positions,
                                              const PlanCheck& check) {
  SpliceTransaction transaction(files);
  std::optional<Refusal> refusal;
  transaction.Run([&] {
    std::vector<RecordChoice> choices;
    int64_t replacementBytes = 0;
    for (size_t i = 0; i < positions.size(); ++i) {
      const int64_t length = files.replacements()[i].length();
      choices.push_back({positions[i], length});
      replacementBytes += length;
    }
    // Writing while the walk runs takes a helper thread, and is safe only
    // where no size can make the plan refuse the splice, which must then
    // have written nothing.
    SpliceWriter writer(files.output(), files.database(), files.replacements(),
                        files.helperThreads() == HelperThreads::kAllowed &&
                            files.database().length() + replacementBytes <= kMaxFileLength);
    const SplicePlan plan = PlanSplice(
        files.database(), files.front(), choices,
        [&](const OutputMap& map) {
          if (writer.Passed(map)) transaction.OutputStarted();
        },
        files.recordIndex());
    if (check) refusal = check(plan);
    if (refusal) return;
    transaction.OutputStarted();
    writer.Finish(plan);
    // Every byte of the replacements is in the output now: a change after
    // this cannot tear it, so they need no check later, once closed.
    files.RequireReplacementsUnchanged();
    FixSizeWords(files.output(), files.database(), writer.lastWord(), plan);
    transaction.Written();
  });
  if (refusal) {
    // A refusal leaves the file set as a failure would, and names a
    // temporary that could not be removed as a failure would.
    const std::string leftover = transaction.Abandon();
    if (!leftover.empty()) throw Error(refusal->code, refusal->text + LeftoverSentence(leftover), leftover);
    return refusal;
  }
  transaction.Commit();
  return std::nullopt;
}

void RequireOpenForSplice(FileSet& files) {
  if (!files.IsDatabaseOpen() || !files.output().IsOpen()) throw IoError(kFileNotOpen);
}

std::optional<Refusal> SpliceFiles(FileSet& files, const std::vector<MotionReplacement>& replacements,
                                   const PlanCheck& check) {
  RequireOpenForSplice(files);
  std::vector<std::string> paths;
  std::vector<int64_t> positions;
  for (const MotionReplacement& replacement : replacements) {
    CheckPathLength(replacement.path);
    paths.push_back(replacement.path);
    positions.push_back(replacement.position);
  }
  files.OpenReplacements(paths);
  return SpliceOpenReplacements(files, positions, check);
}

}  // namespace

void Splice(FileSet& files, const std::vector<MotionReplacement>& replacements) {
  (void)SpliceFiles(files, replacements, nullptr);  // no check: nothing refuses
}

std::optional<Refusal> Splice(FileSet& files, const std::vector<MotionReplacement>& replacements,
                              const PlanCheck& check) {
  return SpliceFiles(files, replacements, check);
}

std::optional<Refusal> Splice(FileSet& files, const std::vector<int64_t>& positions,
                              std::vector<InputFile> replacements, const PlanCheck& check) {
  RequireOpenForSplice(files);
  if (positions.size() != replacements.size())
    throw Error(kInternalError, ErrorText(kInternalError) + ": one replacement for each motion");
  files.AdoptReplacements(std::move(replacements));
  return SpliceOpenReplacements(files, positions, check);
}

void Splice(FileSet& files, int64_t position, const std::string& motionPath) {
  Splice(files, {{position, motionPath}});
}

}  // namespace motion

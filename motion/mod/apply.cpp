#include "motion/mod/apply.h"

#include <algorithm>
#include <map>

#include "motion/error.h"
#include "motion/engine/opening.h"
#include "motion/engine/plan.h"
#include "motion/engine/splice.h"

namespace motion::mod {

ApplyReport ApplyMod(FileSet& files, const std::string& database, const std::string& modFolder,
                     const std::string& outputPath, bool force) {
  // The mod is checked whole before the database is even opened.
  const Mod mod = ReadMod(*files.system, modFolder);

  // Only the names the mod wants are kept, each up to the occurrence it
  // needs: memory does not grow with the database.
  std::map<std::string, std::vector<int64_t>> wanted;  // name -> positions found so far
  std::map<std::string, int64_t> needed;               // name -> occurrences needed
  for (const ModMotion& motion : mod.motions) {
    int64_t& count = needed[motion.name];
    count = std::max(count, motion.occurrence + 1);
    wanted[motion.name];
  }
  // Most names of a large database are of no interest: their length alone
  // rules them out before any lookup.
  std::vector<bool> wantedLength;
  for (const auto& [name, positions] : wanted) {
    if (wantedLength.size() <= name.size()) wantedLength.resize(name.size() + 1);
    wantedLength[name.size()] = true;
  }
  int64_t position = 0;
  OpenDatabase(
      files, database,
      [&](const std::string& name) {
        if (name.size() >= wantedLength.size() || !wantedLength[name.size()]) {
          ++position;
          return;
        }
        const auto found = wanted.find(name);
        if (found != wanted.end() && static_cast<int64_t>(found->second.size()) < needed[name])
          found->second.push_back(position);
        ++position;
      },
      OutputMode::kCreate, outputPath);

  ApplyReport report;
  std::vector<ModTarget> targets;
  try {
    for (const ModMotion& motion : mod.motions) {
      const std::vector<int64_t>& positions = wanted[motion.name];
      ModTarget target{motion, -1, 0};
      if (motion.occurrence < static_cast<int64_t>(positions.size()))
        target.position = positions[static_cast<size_t>(motion.occurrence)];
      if (target.position < 0) report.missing.push_back(target);
      else targets.push_back(target);
    }
  } catch (...) {
    RethrowNotingLeftover(DiscardFileSet(files));
  }
  if (!report.missing.empty()) {
    report.outcome = ApplyOutcome::kMissing;
    CloseFileSet(files);
    return report;
  }
  if (targets.empty()) {  // a mod of no motion
    report.outcome = ApplyOutcome::kAlreadyApplied;
    CloseFileSet(files);
    return report;
  }

  // Every motion of the mod goes to the splice, whose one walk finds the
  // records; they are checked from its plan, before anything is written to
  // the output. A record already applied is given its own bytes again.
  std::vector<MotionReplacement> replacements;
  for (const ModTarget& target : targets)
    replacements.push_back({target.position, PathInFolder(modFolder, target.motion.file)});
  struct Refused {
    ApplyOutcome outcome;
  };
  try {
    Splice(files, replacements, [&](const SplicePlan& plan) {
      for (const SplicePiece& piece : plan.pieces) {
        ModTarget& target = targets[piece.choice];
        target.recordLength = piece.recordLength;
        const ModMotion& m = target.motion;
        const Hash128 hash = HashRange(files.database, piece.recordOffset, piece.recordLength);
        if (piece.recordLength == m.baseLength && hash == m.baseHash) report.replaced.push_back(target);
        else if (piece.recordLength == m.length && hash == m.hash) report.alreadyApplied.push_back(target);
        else report.conflicts.push_back(target);
      }
      if (!report.conflicts.empty() && !force) throw Refused{ApplyOutcome::kConflict};
      if (report.replaced.empty() && report.conflicts.empty()) throw Refused{ApplyOutcome::kAlreadyApplied};
    });
  } catch (const Refused& refused) {
    report.outcome = refused.outcome;
    CloseFileSet(files);
    return report;
  }
  report.outcome = ApplyOutcome::kApplied;
  return report;
}

}  // namespace motion::mod

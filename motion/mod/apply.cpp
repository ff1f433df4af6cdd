#include "motion/mod/apply.h"

#include <algorithm>
#include <map>

#include "motion/database_cursor.h"
#include "motion/error.h"
#include "motion/format.h"
#include "motion/opening.h"
#include "motion/plan.h"
#include "motion/splice.h"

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
  int64_t position = 0;
  OpenDatabase(
      files, database,
      [&](const std::string& name) {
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
    if (!report.missing.empty()) {
      report.outcome = ApplyOutcome::kMissing;
      CloseFileSet(files);
      return report;
    }
    // One walk, reading only the records' fixed parts, to the last target;
    // the targets' bytes alone are hashed.
    std::sort(targets.begin(), targets.end(),
              [](const ModTarget& x, const ModTarget& y) { return x.position < y.position; });
    DatabaseCursor cursor(files.database, files.front->motionSection);
    cursor.Skip(kSizeWordSize);  // the motion section word
    size_t next = 0;
    for (int64_t k = 0; next < targets.size(); ++k) {
      const RecordLayout record = WalkRecord(cursor);
      if (k != targets[next].position) continue;
      ModTarget& target = targets[next++];
      target.recordLength = record.length;
      const Hash128 hash = HashRange(files.database, record.offset, record.length);
      const ModMotion& m = target.motion;
      if (record.length == m.baseLength && hash == m.baseHash) report.replaced.push_back(target);
      else if (record.length == m.length && hash == m.hash) report.alreadyApplied.push_back(target);
      else report.conflicts.push_back(target);
    }
  } catch (const IoError& e) {
    RethrowIfDatabaseChanged(files, e);
    RethrowNotingLeftover(DiscardFileSet(files));
  } catch (...) {
    RethrowNotingLeftover(DiscardFileSet(files));
  }

  if (!report.conflicts.empty() && !force) {
    report.outcome = ApplyOutcome::kConflict;
    CloseFileSet(files);
    return report;
  }
  std::vector<MotionReplacement> replacements;
  for (const std::vector<ModTarget>* group : {&report.replaced, &report.conflicts})
    for (const ModTarget& target : *group)
      replacements.push_back({target.position, PathInFolder(modFolder, target.motion.file)});
  if (replacements.empty()) {
    report.outcome = ApplyOutcome::kAlreadyApplied;
    CloseFileSet(files);
    return report;
  }
  SpliceMotions(files, replacements);
  report.outcome = ApplyOutcome::kApplied;
  return report;
}

}  // namespace motion::mod

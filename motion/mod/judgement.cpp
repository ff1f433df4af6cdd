#include "motion/mod/judgement.h"

#include <map>
#include <optional>
#include <vector>

namespace motion::mod {

size_t ApplyReport::Count(MotionOutcome outcome) const {
  size_t count = 0;
  for (const MotionReport& motion : motions) count += motion.outcome == outcome;
  return count;
}

namespace {

// By position: whether the database's own record there is one some mod
// naming it knows, as its base or its new record. A record no mod knows is
// someone else's or another game version's: every mod there conflicts
// with the database, whatever the order, and only --force may replace it.
// --later-wins settles which mod's record stands, never the database's.
std::map<int64_t, bool> KnownRecords(const std::vector<MotionReport>& motions) {
  std::map<int64_t, bool> known;
  for (const MotionReport& motion : motions) {
    if (motion.position < 0) continue;
    const RecordIdentity base{motion.motion.baseLength, motion.motion.baseHash};
    const RecordIdentity made{motion.motion.length, motion.motion.hash};
    bool& knows = known[motion.position];
    knows = knows || motion.found == base || motion.found == made;
  }
  return known;
}

// The outcome of the whole apply, from those of its motions.
ApplyOutcome OverallOutcome(const std::vector<MotionReport>& motions, const ApplyOptions& options, bool anyFound) {
  bool changes = false, refused = false;
  for (const MotionReport& motion : motions) {
    switch (motion.outcome) {
      case MotionOutcome::kReplaced:
      case MotionOutcome::kForced:
      case MotionOutcome::kOverridden:
        changes = true;
        break;
      case MotionOutcome::kConflict:
        refused = true;
        break;
      case MotionOutcome::kMissing:
        refused = refused || !options.skipMissing;
        break;
      case MotionOutcome::kSkipped:
        break;
    }
  }
  // With every motion missing, --skip-missing leaves nothing to apply.
  refused = refused || !anyFound;
  return refused ? ApplyOutcome::kRefused : changes ? ApplyOutcome::kApplied : ApplyOutcome::kAlreadyApplied;
}

}  // namespace

void JudgeInOrder(ApplyReport& report, const ApplyOptions& options) {
  // What each motion holds as the mods go by, and which of the motions'
  // reports put it there (none: the database's own record).
  struct Standing {
    RecordIdentity record;
    std::optional<size_t> by;
  };
  std::map<int64_t, Standing> standing;  // by position: as many as the mods name
  const std::map<int64_t, bool> known = KnownRecords(report.motions);
  // An undo runs the mods from the last back: one mod letting another's
  // record stand over it there would undo nothing it can know of.
  const bool laterWins = options.laterWins && options.direction == ModDirection::kForward;
  bool anyFound = false;
  for (size_t i = 0; i < report.motions.size(); ++i) {
    MotionReport& motion = report.motions[i];
    if (motion.position < 0) continue;
    anyFound = true;
    if (!known.at(motion.position) && !options.replaceConflicts) {
      motion.outcome = MotionOutcome::kConflict;
      continue;
    }
    Standing& now = standing.try_emplace(motion.position, Standing{motion.found, std::nullopt}).first->second;
    const RecordIdentity base{motion.motion.baseLength, motion.motion.baseHash};
    const RecordIdentity made{motion.motion.length, motion.motion.hash};
    if (now.record == base) {
      motion.outcome = MotionOutcome::kReplaced;
    } else if (now.record == made) {
      motion.outcome = MotionOutcome::kSkipped;
    } else if (!now.by) {
      motion.outcome = options.replaceConflicts ? MotionOutcome::kForced : MotionOutcome::kConflict;
    } else if (laterWins) {
      motion.outcome = MotionOutcome::kReplaced;
      MotionReport& earlier = report.motions[*now.by];
      earlier.outcome = MotionOutcome::kOverridden;
      earlier.overriddenBy = motion.mod;
    } else {
      motion.outcome = MotionOutcome::kConflict;
      motion.conflictsWith = report.motions[*now.by].mod;
    }
    // A refused record is taken as standing too, so that the mods after it
    // are judged as they would be once the conflict is settled.
    now = {made, i};
  }

  report.outcome = OverallOutcome(report.motions, options, anyFound);
}

}  // namespace motion::mod

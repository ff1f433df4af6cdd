// Judging the motions of mods applied in order, once the database's own
// record of each is known: which replaces, which is applied already, which
// conflicts, and with what.
#pragma once

#include "motion/mod/apply_report.h"

namespace motion::mod {

// Judges the motions of `report.motions` that were found, in order, each
// against the record its motion holds once the database's own (`found`) has
// been through every earlier mod, and sets report.outcome.
void JudgeInOrder(ApplyReport& report, const ApplyOptions& options);

}  // namespace motion::mod

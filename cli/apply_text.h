// apply's report as text: one line per motion of each mod for a script, and
// for a person, the lines that say why an apply is refused or left
// motions out.
#pragma once

#include <ostream>
#include <string>

#include "cli/commands.h"
#include "motion/mod/apply_report.h"

namespace cli {

// The mods' metadata and, beside what each was made from, the database as
// it is: what a dry run shows before its motion lines.
void PrintModSummaries(const motion::mod::ApplyReport& report, std::ostream& out);

// OUTCOME<TAB>POSITION<TAB>NAME for every motion of every mod, in their
// order; with more than one mod, the mod folder follows, and an overridden
// motion's line ends in "by" and the mod that overrode it. POSITION is "-"
// for a missing motion.
void PrintMotionLines(const motion::mod::ApplyReport& report, std::ostream& out);

// One block for each kind of trouble found: missing motions, with the
// database's motions that hold their base; conflicts with the database,
// and conflicts between mods, each with the figures of every record
// concerned.
void PrintTrouble(const motion::mod::ApplyReport& report, const std::string& database, const ApplySettings& settings,
                  std::ostream& err);

}  // namespace cli

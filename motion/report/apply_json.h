// apply's report as one JSON object, snake_case keys as diff --json and
// inspect --json have them.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "motion/mod/apply_report.h"

namespace cli {

// The word for an outcome, the same in the text lines and the JSON.
const char* OutcomeWord(motion::mod::MotionOutcome outcome);

// `output` is the path the apply writes, or would in a dry run; nothing
// when it writes none.
void PrintApplyJson(const motion::mod::ApplyReport& report, const std::string& database,
                    const std::optional<std::string>& output, bool dryRun, std::ostream& out);

}  // namespace cli

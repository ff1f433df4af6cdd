// apply's report as one JSON object, snake_case keys as diff --json and
// inspect --json have them.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "motion/mod/apply_report.h"

namespace motion::report {

// The word for an outcome, the same in the text lines and the JSON.
const char* OutcomeWord(motion::mod::MotionOutcome outcome);

// `output` is the path the apply writes, or would in a dry run; nothing
// when it writes none.
nlohmann::json ApplyJson(const motion::mod::ApplyReport& report, const std::string& database,
                         const std::optional<std::string>& output, bool dryRun);

// The word for the outcome of the whole apply: "applied",
// "already_applied" or "refused".
const char* ApplyOutcomeWord(motion::mod::ApplyOutcome outcome);

// A report as a front prints it: indented, and a path's stray byte (a path
// is the system's bytes, not always UTF-8) shown as U+FFFD rather than
// failing the report.
std::string ReportText(const nlohmann::json& report);

}  // namespace motion::report

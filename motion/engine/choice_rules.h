// The rules for which motions one splice may replace, each with its code
// and its one text, for the command line, the windows and the mod code
// alike: at least one motion, each one the database names, none twice.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "motion/error.h"

namespace motion {

// Whether `position` is a list position of a database with `nameCount` names.
[[nodiscard]] inline bool IsNamedPosition(int64_t position, uint32_t nameCount) {
  return position >= 0 && position < int64_t{nameCount};
}

// The first rule a set of choices breaks.
struct ChoiceRefusal {
  ErrorCode code = kNoMotionChosen;  // kNoMotionChosen, kMotionOutOfRange or kMotionChosenTwice
  int64_t position = 0;              // the motion it is about, when there is one
};

// A refused set of choices, raised by the plan; its code is the refusal's
// and its text the rule's line.
class ChoiceError : public Error {
 public:
  ChoiceError(const ChoiceRefusal& refusal, const std::string& text) : Error(refusal.code, text) {}
};

// Checks `positions`, list positions of a database with `nameCount` names,
// in file order: the lowest position that breaks a rule is reported.
[[nodiscard]] std::optional<ChoiceRefusal> CheckChoices(std::span<const int64_t> positions, uint32_t nameCount);

// The line for each refusal. `database` names the database as the user
// knows it; `motion` the motion as the user named it ("2", "\"Run\"").
[[nodiscard]] std::string NoMotionChosenText();
[[nodiscard]] std::string OutOfRangeText(int64_t position, const std::string& database, uint32_t nameCount);
[[nodiscard]] std::string ChosenTwiceText(const std::string& motion);
// The line for `refusal` of choices by list position.
[[nodiscard]] std::string ChoiceRefusalText(const ChoiceRefusal& refusal, const std::string& database,
                                            uint32_t nameCount);

}  // namespace motion

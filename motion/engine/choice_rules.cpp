/*
 * Sorts a copy of the chosen list positions so that one pass finds the lowest one that breaks a
 * rule, and turns the refusal into its line of text.
 */
#include "motion/engine/choice_rules.h"

#include <algorithm>
#include <vector>

namespace motion {

std::optional<ChoiceRefusal> CheckChoices(std::span<const int64_t> positions, uint32_t nameCount) {
  if (positions.empty()) return ChoiceRefusal{kNoMotionChosen, 0};
  // In file order, the first motion that breaks a rule is the one reported.
  std::vector<int64_t> sorted(positions.begin(), positions.end());
  // Sorting puts equal positions side by side, so comparing neighbours finds a duplicate. With 5
  // names, {7, 2, 2} becomes {2, 2, 7} and 2 is reported as chosen twice before 7 is reached.
  std::sort(sorted.begin(), sorted.end());
  for (size_t i = 0; i < sorted.size(); ++i) {
    // Range is tested before repetition: {9, 9} with 5 names is out of range, not chosen twice.
    if (!IsNamedPosition(sorted[i], nameCount)) return ChoiceRefusal{kMotionOutOfRange, sorted[i]};
    if (i > 0 && sorted[i] == sorted[i - 1]) return ChoiceRefusal{kMotionChosenTwice, sorted[i]};
  }
  return std::nullopt;
}

std::string NoMotionChosenText() { return "no motion chosen to replace"; }

std::string OutOfRangeText(int64_t position, const std::string& database, uint32_t nameCount) {
  return "motion index " + std::to_string(position) + " is out of range: " + database + " has " +
         std::to_string(nameCount) + " motions";
}

std::string ChosenTwiceText(const std::string& motion) { return "motion " + motion + " is chosen more than once"; }

std::string ChoiceRefusalText(const ChoiceRefusal& refusal, const std::string& database, uint32_t nameCount) {
  switch (refusal.code) {
    case kMotionOutOfRange:
      return OutOfRangeText(refusal.position, database, nameCount);
    case kMotionChosenTwice:
      return ChosenTwiceText(std::to_string(refusal.position));
    default:
      return NoMotionChosenText();
  }
}

}  // namespace motion

/*
 * Feeds lists of chosen positions to the choice check, as if for a database of four motions, and
 * holds the refusal's code, position and message against a table of cases.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "motion/engine/choice_rules.h"

namespace {

TEST(ChoiceRules, TheFirstBrokenRuleIsReportedWithItsMotion) {
  struct Case {
    const char* what;
    std::vector<int64_t> positions;
    // Empty when the choices must be accepted; the position is 0 when nothing was chosen, as there
    // is none to name.
    std::optional<motion::ChoiceRefusal> refusal;
    const char* text;
  };
  const Case cases[] = {
      {"none", {}, motion::ChoiceRefusal{motion::kNoMotionChosen, 0}, "no motion chosen to replace"},
      {"below zero",
       {1, -1},
       motion::ChoiceRefusal{motion::kMotionOutOfRange, -1},
       "motion index -1 is out of range: db has 4 motions"},
      {"one past the last",
       {4},
       motion::ChoiceRefusal{motion::kMotionOutOfRange, 4},
       "motion index 4 is out of range: db has 4 motions"},
      // In file order: a repeat below an out-of-range position is met first.
      {"repeat, then out of range",
       {7, 2, 2},
       motion::ChoiceRefusal{motion::kMotionChosenTwice, 2},
       "motion 2 is chosen more than once"},
      {"a repeat apart",
       {3, 0, 3},
       motion::ChoiceRefusal{motion::kMotionChosenTwice, 3},
       "motion 3 is chosen more than once"},
      {"all four", {3, 2, 1, 0}, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    // The count of 4 makes 3 the last valid position; the messages below repeat it, so all must
    // change together.
    const std::optional<motion::ChoiceRefusal> refusal = motion::CheckChoices(c.positions, 4);
    // Stops the test on a mismatch, so neither optional is dereferenced empty below.
    ASSERT_EQ(refusal.has_value(), c.refusal.has_value()) << c.what;
    // An accepted list has no message, so its empty text is never compared.
    if (!refusal) continue;
    EXPECT_EQ(refusal->code, c.refusal->code) << c.what;
    EXPECT_EQ(refusal->position, c.refusal->position) << c.what;
    EXPECT_EQ(motion::ChoiceRefusalText(*refusal, "db", 4), c.text) << c.what;
  }
}

}  // namespace

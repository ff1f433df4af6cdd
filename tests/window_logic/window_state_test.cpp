#include <gtest/gtest.h>

#include "ui/common/window_state.h"

namespace {

TEST(WindowState, NoDatabaseShowsAnEmptyDisabledListWithThePrompt) {
  const ui::ControlsShown shown = ui::ControlsFor(ui::StateOf(false));
  EXPECT_FALSE(shown.enabled);
  EXPECT_TRUE(shown.emptyListWithPrompt);
}

// Open, the field is left alone: after a failed replacement the user's
// choice stays for a retry.
TEST(WindowState, DatabaseOpenEnablesAndLeavesTheField) {
  const ui::ControlsShown shown = ui::ControlsFor(ui::StateOf(true));
  EXPECT_TRUE(shown.enabled);
  EXPECT_FALSE(shown.emptyListWithPrompt);
}

}  // namespace

/*
 * Pure mappings that store nothing: a bool picks the state, and the state picks the settings a
 * window applies.
 */
#include "ui/common/window_state.h"

namespace ui {

WindowState StateOf(bool databaseOpen) { return databaseOpen ? WindowState::kDatabaseOpen : WindowState::kNoDatabase; }

ControlsShown ControlsFor(WindowState state) {
  if (state == WindowState::kNoDatabase) return {.enabled = false, .emptyListWithPrompt = true};
  return {.enabled = true, .emptyListWithPrompt = false};
}

}  // namespace ui

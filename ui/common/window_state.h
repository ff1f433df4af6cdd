// The window's two states and what its list and button show in each.
#pragma once

namespace ui {

enum class WindowState { kNoDatabase, kDatabaseOpen };

WindowState StateOf(bool databaseOpen);

// What a window does to its list and "Replace!" to show a state.
struct ControlsShown {
  bool enabled;  // the list and "Replace!"
  // The list loses its entries and its field shows the prompt with no entry
  // selected; otherwise the field stays as the user left it, so that a
  // failed replacement can be retried as it was.
  bool emptyListWithPrompt;
};

// No database: disabled, an empty list, the prompt. Database open: enabled.
//
// A window shows the state after every command, as the file set then is,
// and shows No database as an opening starts: the names of the database
// before must not stay beside the one being opened, and whatever was typed,
// selected or focused before, the opening ends with the prompt in the field
// and no entry selected.
ControlsShown ControlsFor(WindowState state);

}  // namespace ui

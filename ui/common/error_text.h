// What an error box says about a command's failure. The windows' toolkits do
// not carry exceptions through their event loops, so every command runs
// through RunReportingErrors.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

namespace ui {

// The window's motion list can take no more names: a failure of the window,
// not of the database, so the library has no code for it.
class UnableToInsertLine : public std::runtime_error {
 public:
  UnableToInsertLine() : std::runtime_error("Unable to insert a line") {}
};

// Runs `command`; an error it raises goes to `showError` as its box text
// (motion::report::DescribeFailure in the box's form) instead of further up.
// Returns whether the command ran without one.
bool RunReportingErrors(const std::function<void()>& command,
                        const std::function<void(const std::string& text)>& showError);

}  // namespace ui

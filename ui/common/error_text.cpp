/*
 * Turns a command's exception into message text and passes it to a display function the caller
 * supplies, so no toolkit is needed here.
 */
#include "ui/common/error_text.h"

#include "motion/error.h"

namespace ui {

std::string ErrorBoxText(const std::exception& error) {
  if (const auto* ioError = dynamic_cast<const motion::IoError*>(&error)) return motion::ErrorMessage(*ioError);
  return motion::WithFullStop(error.what());
}

bool RunReportingErrors(const std::function<void()>& command,
                        const std::function<void(const std::string& text)>& showError) {
  try {
    command();
    return true;
  } catch (const std::exception& error) {
    // Only std::exception and its descendants arrive here; anything showError throws itself goes
    // on to the caller.
    showError(ErrorBoxText(error));
    return false;
  }
}

}  // namespace ui

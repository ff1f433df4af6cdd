/*
 * A command's outcome becomes a bool: the first lambda yields true once the command returns, the
 * second shows the text and yields false.
 */
#include "ui/common/error_text.h"

#include "motion/report/failure.h"

namespace ui {

bool RunReportingErrors(const std::function<void()>& command,
                        const std::function<void(const std::string& text)>& showError) {
  return motion::report::Guard(
      [&] {
        command();
        return true;
      },
      {.form = motion::report::FailureView::kBox},
      [&](const std::string& text) {
        showError(text);
        return false;
      });
}

}  // namespace ui

// The one place where a command's failure becomes an error box. Qt does not
// carry exceptions through its event loop, so every handler runs through here.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace ui {

// A modal box over all of the program's windows: the text, the application
// title, a stop icon and one OK button.
void ShowErrorBox(QWidget* parent, const QString& text);

// Runs `command`; an error it raises is shown in the error box instead of
// escaping into the event loop.
void RunShowingErrors(QWidget* parent, const std::function<void()>& command);

}  // namespace ui

// The program's one message to the user that is not an error.
#pragma once

#include <QString>

namespace ui {

// A modal box centred on the screen: the text as it is, the application title,
// no icon, and one OK button that both Enter and Esc press.
void ShowMessage(const QString& text);

}  // namespace ui

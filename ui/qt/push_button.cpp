/*
 * Turns an unmodified Enter into click() and leaves other keys to QPushButton.
 */
#include "ui/qt/push_button.h"

#include <QKeyEvent>

void TPushButton::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // Keypad Enter itself carries KeypadModifier, so that bit is masked out.
  if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    event->accept();
    if (!event->isAutoRepeat()) click();  // once per press, as Space
    return;
  }
  QPushButton::keyPressEvent(event);
}

// A push button that Enter presses as well as Space, as a focused button
// does in a dialog. Outside a dialog Qt leaves Enter to the window.
#pragma once

#include <QPushButton>

class TPushButton : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

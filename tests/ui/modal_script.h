// Drives the modal dialogs that a command opens, as a person would: each step
// acts on the next modal widget that comes up. A modal that no step expects
// is closed and remembered, so that a test fails instead of hanging.
#pragma once

#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>

class QMessageBox;

namespace ui_testing {

class ModalScript : public QObject {
 public:
  using Step = std::function<void(QWidget* modal)>;

  ModalScript();
  ModalScript& Then(Step step);
  bool Finished() const { return steps_.empty(); }
  // Titles and texts of the modals that no step expected.
  const QStringList& Unexpected() const { return unexpected_; }

 private:
  void Poll();

  std::deque<Step> steps_;
  QTimer timer_;
  QWidget* handled_ = nullptr;  // the modal acted on last, while it stays up
  int idlePolls_ = 0;
  QStringList unexpected_;
};

// Steps.
// Types `path` into a file dialog's file name field as it stands, as a person
// would, and presses Enter. `leftBefore`, if given, receives what typing did
// not replace: the field's text less its selected part.
ModalScript::Step ChooseFile(const QString& path, QString* leftBefore = nullptr);
// Presses Esc.
ModalScript::Step PressEscape();

// What a message box showed.
struct BoxSeen {
  QString title;
  QString text;
  int icon = -1;  // QMessageBox::Icon
  int buttonCount = 0;
  bool okIsDefaultAndEscape = false;
  bool modal = false;
  // How far the centre of the box, frame and all, lies from the centre of its screen.
  QPoint offCentre;
};
// Records the message box into `seen`, then presses `key` on it.
ModalScript::Step ReadBoxAndPress(BoxSeen& seen, int key);

}  // namespace ui_testing

/*
 * Answers modal dialogs that block a test in their own event loop. A timer keeps running inside
 * that loop, and each newly seen modal takes the next queued step, in the order Then added them. A
 * modal that stays up with no step left is recorded as unexpected and closed, so the test does not
 * hang.
 */
#include "tests/ui/modal_script.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QtTest/QTest>

namespace ui_testing {

namespace {
constexpr int kPollMilliseconds = 10;
constexpr int kPollsBeforeUnexpected = 300;  // 3 s with a modal up and no step for it
}  // namespace

ModalScript::ModalScript() {
  timer_.setInterval(kPollMilliseconds);
  connect(&timer_, &QTimer::timeout, this, &ModalScript::Poll);
  timer_.start();
}

ModalScript& ModalScript::Then(Step step) {
  steps_.push_back(std::move(step));
  return *this;
}

void ModalScript::Poll() {
  QWidget* modal = QApplication::activeModalWidget();
  // Forgets the handled modal as soon as another one, or none, is active. A dialog that becomes
  // active again after one above it closed therefore counts as new.
  if (modal != handled_) handled_ = nullptr;
  if (!modal || modal == handled_ || !modal->isVisible()) {
    idlePolls_ = 0;
    return;
  }
  if (steps_.empty()) {
    if (++idlePolls_ < kPollsBeforeUnexpected) return;
    auto* box = qobject_cast<QMessageBox*>(modal);
    unexpected_ << modal->windowTitle() + QStringLiteral(": ") + (box ? box->text() : modal->metaObject()->className());
    handled_ = modal;
    // The modal is the context object, so the call is dropped if it is destroyed first.
    QMetaObject::invokeMethod(
        modal, [modal] { modal->close(); }, Qt::QueuedConnection);
    return;
  }
  // Marked before the step runs, so that polls during the step do not spend another step on the
  // same modal.
  handled_ = modal;
  Step step = std::move(steps_.front());
  steps_.pop_front();
  // Acting later, from the event loop, lets a step open a further modal that
  // this timer can then see.
  QMetaObject::invokeMethod(
      this, [step, modal] { step(modal); }, Qt::QueuedConnection);
}

ModalScript::Step ChooseFile(const QString& path, QString* leftBefore) {
  return [path, leftBefore](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    QVERIFY2(dialog, "expected a file dialog");
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY2(field, "the file dialog has no file name field");
    if (leftBefore) {
      *leftBefore = field->text();
      // Typing replaces the selection, so only the rest counts as left: "/tmp/a.db" with "a.db"
      // selected gives "/tmp/".
      if (field->hasSelectedText()) leftBefore->remove(field->selectionStart(), field->selectedText().size());
    }
    QTest::keyClicks(field, path);
    QTest::keyClick(field, Qt::Key_Return);
  };
}

ModalScript::Step PressEscape() {
  return [](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); };
}

// The step keeps a reference to `seen`, which must live until the step has run.
ModalScript::Step ReadBoxAndPress(BoxSeen& seen, int key) {
  return [&seen, key](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    QVERIFY2(box, "expected a message box");
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    seen.buttonCount = static_cast<int>(box->buttons().size());
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    seen.okIsDefaultAndEscape = ok && box->defaultButton() == ok && box->escapeButton() == ok;
    seen.modal = box->windowModality() == Qt::ApplicationModal;
    seen.offCentre = box->frameGeometry().center() - box->screen()->geometry().center();
    // Comes last, since the key may close the box whose state is read above.
    QTest::keyClick(box, static_cast<Qt::Key>(key));
  };
}

}  // namespace ui_testing

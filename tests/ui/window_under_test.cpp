/*
 * Drives the real form with simulated clicks and keys, and records each end status where a program
 * would end. An opening queues its answers in a ModalScript before it clicks the menu, then checks
 * that all were used and that no other modal came up. Typing needs an active window first, and a
 * later replacement works on the entry that the keys made current.
 */
#include "tests/ui/window_under_test.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QtTest/QTest>

namespace ui_testing {

WindowUnderTest::WindowUnderTest()
    : form(std::make_unique<TForm1>(files, [this](int status) { endStatuses.push_back(status); })) {
  form->show();
  if (!QTest::qWaitForWindowExposed(form.get())) qWarning("the window was never exposed");
}

// The form goes first, while the file set and the status list that it was given still exist.
WindowUnderTest::~WindowUnderTest() { form.reset(); }

QComboBox* WindowUnderTest::List() const { return Find<QComboBox>("MotionNameSelector"); }
QPushButton* WindowUnderTest::ReplaceButton() const { return Find<QPushButton>("Button1"); }

QString WindowUnderTest::WriteFile(const std::string& name, const std::string& bytes) const {
  testing_support::WriteFile(dir.File(name), bytes);
  return Path(name);
}

void WindowUnderTest::ChooseMenuItem(const char* itemName) {
  auto* bar = Find<QMenuBar>("MainMenu1");
  auto* file = Find<QMenu>("File1");
  auto* item = Find<QAction>(itemName);
  QVERIFY(bar && file && item);
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file->menuAction()).center());
  // The popup must be up before its item is clicked.
  QTRY_VERIFY(file->isVisible());
  QTest::mouseClick(file, Qt::LeftButton, {}, file->actionGeometry(item).center());
}

void WindowUnderTest::OpenDatabase(const QString& path, ModalScript::Step then) {
  ModalScript script;
  script.Then(ChooseFile(path));
  if (then) script.Then(then);
  ChooseMenuItem("OpenMotionDatabase1");
  QVERIFY(script.Finished());
  QVERIFY2(!QApplication::activePopupWidget(), "a popup of the dialog is still up");
  QCOMPARE(script.Unexpected(), QStringList());
}

void WindowUnderTest::TypeInList(const QString& keys) {
  // A click activates the window under a window system; the offscreen
  // platform needs to be asked.
  form->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(form.get()));
  QTest::mouseClick(List()->lineEdit(), Qt::LeftButton);
  // Keys go where the keyboard focus is, as they would from a keyboard.
  QWidget* focus = QApplication::focusWidget();
  QVERIFY(focus);
  // Selects the old text, prompt or entry, so that the first key replaces it.
  QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(focus, keys);
}

void WindowUnderTest::ClickReplace() { QTest::mouseClick(ReplaceButton(), Qt::LeftButton); }

}  // namespace ui_testing

#include "tests/ui/window_under_test.h"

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
  QTRY_VERIFY(file->isVisible());
  QTest::mouseClick(file, Qt::LeftButton, {}, file->actionGeometry(item).center());
}

void WindowUnderTest::OpenDatabase(const QString& path, ModalScript::Step then) {
  ModalScript script;
  script.Then(ChooseFile(path));
  if (then) script.Then(then);
  ChooseMenuItem("OpenMotionDatabase1");
  QVERIFY(script.Finished());
  QCOMPARE(script.Unexpected(), QStringList());
}

void WindowUnderTest::TypeInList(const QString& keys) {
  QLineEdit* field = List()->lineEdit();
  QTest::mouseClick(field, Qt::LeftButton);
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(field, keys);
}

void WindowUnderTest::ClickReplace() { QTest::mouseClick(ReplaceButton(), Qt::LeftButton); }

}  // namespace ui_testing

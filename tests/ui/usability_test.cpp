// What got in a new user's way: Enter on "Replace!", a further opening that
// kept the old text or lost the keyboard, F10, the maximise button, and a
// file dialog that appended to the last path.
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest/QTest>

#include "tests/support/database_builder.h"
#include "tests/support/splice_rule.h"
#include "tests/ui/window_under_test.h"

using testing_support::DatabaseBuilder;
using namespace ui_testing;

namespace {

const QString kPrompt = QStringLiteral("Select Motion To Replace Here");

DatabaseBuilder ThreeMotions() {
  return DatabaseBuilder().Name("Walk").ShortRecord().Name("Run").LongRecord(3, 2).Name("Jump").ShortRecord(14);
}

// Moves the keyboard focus on with Tab, as a person would.
void PressTab() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); }

}  // namespace

class UsabilityTest : public QObject {
  Q_OBJECT

 private slots:
  // Tab from the list to "Replace!", then Enter (either key) presses it.
  void enterPressesTheFocusedButton_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
  }
  void enterPressesTheFocusedButton() {
    QFETCH(int, key);
    WindowUnderTest window;
    const DatabaseBuilder builder = ThreeMotions();
    window.OpenDatabase(window.WriteFile("motions.db", builder.Build()));
    window.TypeInList("j");
    PressTab();
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window.ReplaceButton()));

    ModalScript script;
    script.Then(ChooseFile(window.WriteFile("jump.bin", "leap")));
    QTest::keyClick(window.ReplaceButton(), static_cast<Qt::Key>(key));
    QVERIFY(script.Finished());
    QCOMPARE(window.endStatuses, std::vector<int>{1});
    const auto jump = builder.Records()[2];
    QCOMPARE(testing_support::ReadFile(window.dir.File("motions.db_new")),
             testing_support::ExpectedSplice(builder.Build(), jump.offset, jump.length, "leap"));
  }

  // A further opening shows the prompt with no entry and nothing of the
  // field selected, wherever the focus was, and leaves the keyboard in the
  // list; "Replace!" then asks for a motion.
  void reopeningShowsThePromptAgain_data() {
    QTest::addColumn<bool>("focusOnButton");
    QTest::newRow("focus in the list") << false;
    QTest::newRow("focus on Replace!") << true;
  }
  void reopeningShowsThePromptAgain() {
    QFETCH(bool, focusOnButton);
    WindowUnderTest window;
    const QString path = window.WriteFile("motions.db", ThreeMotions().Build());
    window.OpenDatabase(path);
    window.TypeInList("ru");
    QCOMPARE(window.List()->currentIndex(), 1);
    if (focusOnButton) PressTab();

    window.OpenDatabase(path);
    QCOMPARE(window.List()->currentText(), kPrompt);
    QCOMPARE(window.List()->currentIndex(), -1);
    QCOMPARE(window.List()->lineEdit()->selectedText(), QString());
    QCOMPARE(window.List()->count(), 3);
    // The keyboard is in the list, and Tab and Space go on from there. (The
    // offscreen platform activates the window again only when asked.)
    QCOMPARE(window.form->focusWidget(), static_cast<QWidget*>(window.List()));
    window.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.form.get()));
    QVERIFY(window.List()->hasFocus());
    PressTab();
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window.ReplaceButton()));

    BoxSeen box;
    ModalScript script;
    script.Then(ReadBoxAndPress(box, Qt::Key_Return));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY(script.Finished());
    QCOMPARE(box.text, QStringLiteral("Select a motion first!"));
    QVERIFY(window.endStatuses.empty());
  }

  // F10 opens "File", as in Windows programs, wherever the keyboard is;
  // Down and Enter then choose "Open Motion Database".
  void f10OpensTheFileMenu_data() {
    QTest::addColumn<bool>("databaseOpen");
    QTest::newRow("no database, nothing focused") << false;
    QTest::newRow("keyboard in the list") << true;
  }
  void f10OpensTheFileMenu() {
    QFETCH(bool, databaseOpen);
    WindowUnderTest window;
    const QString path = window.WriteFile("motions.db", ThreeMotions().Build());
    if (databaseOpen) {
      window.OpenDatabase(path);
      window.TypeInList("w");
    }
    window.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.form.get()));
    auto* file = window.Find<QMenu>("File1");
    QVERIFY(!file->isVisible());
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : window.form.get(), Qt::Key_F10);
    QTRY_VERIFY(file->isVisible());

    ModalScript script;
    script.Then(ChooseFile(path));
    QTest::keyClick(file, Qt::Key_Down);
    QTest::keyClick(file, Qt::Key_Return);
    QVERIFY(script.Finished());
    QCOMPARE(window.List()->count(), 3);
    QVERIFY(window.List()->isEnabled());
  }

  // The maximise button is offered, and maximising keeps the fixed size.
  void maximisingKeepsTheSize() {
    WindowUnderTest window;
    TForm1& form = *window.form;
    QVERIFY(form.windowFlags() & Qt::WindowMaximizeButtonHint);
    const QSize size = form.size();
    form.showMaximized();
    QTest::qWait(50);
    QCOMPARE(form.size(), size);
    QCOMPARE(form.centralWidget()->size(), QSize(222, 154));
    QCOMPARE(window.ReplaceButton()->geometry(), QRect(79, 48, 65, 41));
  }

  // Each dialog opens again with nothing in its file name field that typing
  // would add to: the name typed is the whole name.
  void dialogsOpenAgainWithoutTheLastName() {
    WindowUnderTest window;
    const QString first = window.WriteFile("first.db", ThreeMotions().Build());
    const QString second = window.WriteFile("second.db", DatabaseBuilder().Name("Swim").ShortRecord().Build());
    QString left = QStringLiteral("unread");
    {
      ModalScript script;
      script.Then(ChooseFile(first, &left));
      window.ChooseMenuItem("OpenMotionDatabase1");
      QVERIFY(script.Finished());
    }
    QCOMPARE(left, QString());
    left = QStringLiteral("unread");
    {
      ModalScript script;
      script.Then(ChooseFile(second, &left));
      window.ChooseMenuItem("OpenMotionDatabase1");
      QVERIFY(script.Finished());
      QCOMPARE(script.Unexpected(), QStringList());
    }
    QCOMPARE(left, QString());
    QCOMPARE(window.List()->count(), 1);  // the second database, not "first.db" + its path
    QCOMPARE(window.List()->itemText(0), QStringLiteral("Swim"));

    // The replacement dialog: a first choice that fails, then a second one.
    window.TypeInList("s");
    const QString gone = window.Path("gone.bin");
    BoxSeen box;
    {
      ModalScript script;
      script.Then(ChooseFile(window.WriteFile("gone.bin", "x"))).Then(ReadBoxAndPress(box, Qt::Key_Return));
      QObject::connect(window.Find<QFileDialog>("OpenMIDialog"), &QDialog::accepted, [gone] { QFile::remove(gone); });
      window.ClickReplace();
      QVERIFY(script.Finished());
    }
    QCOMPARE(box.text, QStringLiteral("File not found."));
    left = QStringLiteral("unread");
    ModalScript script;
    script.Then(ChooseFile(window.WriteFile("swim.bin", "stroke"), &left));
    window.ClickReplace();
    QVERIFY(script.Finished());
    QCOMPARE(left, QString());
    QCOMPARE(window.endStatuses, std::vector<int>{1});
  }
};

QTEST_MAIN(UsabilityTest)
#include "usability_test.moc"

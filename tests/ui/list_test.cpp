// The list of motion names: completion as the user types, the index that
// always names what the field shows, and a large database in one insertion.
#include <QAbstractItemView>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest/QTest>

#include "tests/support/database_builder.h"
#include "tests/ui/window_under_test.h"

using testing_support::DatabaseBuilder;
using namespace ui_testing;

class ListTest : public QObject {
  Q_OBJECT

 private slots:
  // Keys typed into the emptied (all selected) field, one by one: the combo
  // box shows what the shared completion decides (tested in full in
  // tests/window_logic), its completed part selected in the field.
  void typing_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("selected");  // the completed part, selected

    QTest::newRow("any case") << "wA" << 0 << "Walk"
                              << "lk";
    QTest::newRow("longer text moves on") << "rUnN" << 2 << "running"
                                          << "ing";
    QTest::newRow("typed past the entry") << "jumps" << -1 << "Jumps"
                                          << "";
    QTest::newRow("no entry begins so") << "q" << -1 << "q"
                                        << "";
  }
  void typing() {
    QFETCH(QString, keys);
    QFETCH(int, index);
    QFETCH(QString, text);
    QFETCH(QString, selected);
    WindowUnderTest window;
    OpenFourMotions(window);
    window.TypeInList(keys);
    QComboBox* list = window.List();
    QCOMPARE(list->currentIndex(), index);
    QCOMPARE(list->currentText(), text);
    QCOMPARE(list->lineEdit()->selectedText(), selected);
    QCOMPARE(list->count(), 4);  // typed text never becomes an entry
  }

  // Whatever takes the field away from the entry takes the index with it.
  void editingAwayFromTheEntry_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::newRow("backspace over the completion") << int(Qt::Key_Backspace) << "Wa";
    QTest::newRow("delete the completion") << int(Qt::Key_Delete) << "Wa";
    QTest::newRow("Enter keeps it") << int(Qt::Key_Return) << "Walk";
  }
  void editingAwayFromTheEntry() {
    QFETCH(int, key);
    QFETCH(QString, text);
    WindowUnderTest window;
    OpenFourMotions(window);
    window.TypeInList("wa");
    QTest::keyClick(window.List(), static_cast<Qt::Key>(key));
    QCOMPARE(window.List()->currentText(), text);
    QCOMPARE(window.List()->currentIndex(), text == "Walk" ? 0 : -1);
  }

  // With the prompt in the field and nothing of it selected, a letter goes
  // after the prompt and selects nothing.
  void typingAfterThePrompt() {
    WindowUnderTest window;
    OpenFourMotions(window);
    QTest::mouseClick(window.List()->lineEdit(), Qt::LeftButton);
    QTest::keyClick(window.List(), Qt::Key_End);
    QTest::keyClick(window.List(), Qt::Key_W);
    QCOMPARE(window.List()->currentText(), QStringLiteral("Select Motion To Replace Herew"));
    QCOMPARE(window.List()->currentIndex(), -1);
  }

  // Picking an entry from the drop-down, then typing over part of it.
  void pickingThenEditing() {
    WindowUnderTest window;
    OpenFourMotions(window);
    QComboBox* list = window.List();
    list->showPopup();
    QAbstractItemView* popup = list->view();
    QTRY_VERIFY(popup->isVisible());
    const QModelIndex third = popup->model()->index(2, 0);
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, popup->visualRect(third).center());
    QCOMPARE(list->currentIndex(), 2);
    QCOMPARE(list->currentText(), QStringLiteral("running"));
    QTest::keyClick(list, Qt::Key_Backspace);
    QCOMPARE(list->currentText(), QStringLiteral("runnin"));
    QCOMPARE(list->currentIndex(), -1);
  }

  void twoHundredThousandNamesInOneInsertion() {
    WindowUnderTest window;
    constexpr int kNames = 200'000;
    DatabaseBuilder builder;
    for (int i = 0; i < kNames; ++i) builder.Name("motion" + std::to_string(i));
    const QString path = window.WriteFile("large.db", builder.Build());
    QSignalSpy insertions(window.List()->model(), &QAbstractItemModel::rowsInserted);
    QElapsedTimer timer;
    timer.start();
    window.OpenDatabase(path);
    qInfo("opened %d names in %lld ms", kNames, static_cast<long long>(timer.elapsed()));
    QCOMPARE(insertions.size(), 1);
    QCOMPARE(window.List()->count(), kNames);
    QCOMPARE(window.List()->itemText(kNames - 1), QStringLiteral("motion199999"));
    QCOMPARE(window.List()->currentIndex(), -1);
    window.TypeInList("motion19999");
    QCOMPARE(window.List()->currentIndex(), 19999);
  }

 private:
  static void OpenFourMotions(WindowUnderTest& window) {
    window.OpenDatabase(window.WriteFile("motions.db", DatabaseBuilder()
                                                           .Name("Walk")
                                                           .ShortRecord()
                                                           .Name("Run")
                                                           .ShortRecord()
                                                           .Name("running")
                                                           .ShortRecord()
                                                           .Name("Jump")
                                                           .ShortRecord()
                                                           .Build()));
  }
};

QTEST_MAIN(ListTest)
#include "list_test.moc"

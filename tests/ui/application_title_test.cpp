// The application title, from the program file's path.
#include <QtTest/QTest>

#include "ui/application_title.h"

// QTest calls fromProgramPath once for each row that fromProgramPath_data adds, and QFETCH picks
// the row's values by column name.
class ApplicationTitleTest : public QObject {
  Q_OBJECT

 private slots:
  void fromProgramPath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("plain name") << "/usr/bin/varkinet" << "varkinet";
    QTest::newRow("upper case with extension") << "/opt/VARKINET.EXE" << "Varkinet";
    QTest::newRow("cut at the first full stop") << "/opt/Tool.v2.bin" << "Tool";
    // Only the characters after the first are lowered; the first is not raised to a capital.
    QTest::newRow("first character kept as it is") << "/x/aBC" << "abc";
    QTest::newRow("no folder") << "Mixed_Case" << "Mixed_case";
    // The folder has to go before the cut, since the path's first full stop is in "a.b".
    QTest::newRow("folder with a full stop") << "/home/a.b/Run.me" << "Run";
    QTest::newRow("name starting with a full stop") << "/x/.hidden" << "";
  }
  void fromProgramPath() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(ui::ApplicationTitle(path), title);
  }
};

QTEST_GUILESS_MAIN(ApplicationTitleTest)
#include "application_title_test.moc"

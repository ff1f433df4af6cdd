// The main window driven through its controls: opening, replacing, the
// message, the error box and the ends of the program.
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest/QTest>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include <xcb/xcb.h>

#include "tests/support/database_builder.h"
#include "tests/support/splice_rule.h"
#include "tests/ui/window_under_test.h"

using testing_support::DatabaseBuilder;
using testing_support::ExpectedSplice;
using namespace ui_testing;

namespace {

// The prompt is text in the list's edit field and not an entry, so the tests pair it with a
// current index of -1 or with a list that is disabled.
const QString kPrompt = QStringLiteral("Select Motion To Replace Here");
// The application title of this test program, by the rule for program names.
const QString kTitle = QStringLiteral("ui_window_tests");

// Records are numbered in the order of the chain: Walk is 0, Run is 1 and Jump is 2, the same as
// the list indexes. The bytes of Tail follow the last record, so a comparison of whole files also
// notices a splice that loses or alters what comes after the records. ReplaceAndCheck calls this
// again to work out its expectation, so a change here alters the opened file and the expected one
// together.
DatabaseBuilder ThreeMotions() {
  return DatabaseBuilder().Name("Walk").ShortRecord().Name("Run").LongRecord(3, 2).Name("Jump").ShortRecord(14).Tail(
      "tail bytes");
}

// Reads the items themselves, so the prompt or typed text in the edit field does not appear in the
// result.
QStringList Entries(const QComboBox* list) {
  QStringList entries;
  for (int i = 0; i < list->count(); ++i) entries << list->itemText(i);
  return entries;
}

// Lets an expected folder listing be written inside QCOMPARE: the call's parentheses protect the
// commas, which bare braces would not do in a macro argument. The vectors are compared in order,
// so the names have to be given in the order the folder listing returns them.
std::vector<std::string> FolderEntries(std::initializer_list<const char*> names) {
  return {names.begin(), names.end()};
}

// Removes the file the moment its dialog accepts it, as if another program
// deleted it between the choice and the opening.
void RemoveWhenAccepted(QFileDialog* dialog, const QString& path) {
  // Sender and context live in the same thread, so the lambda runs within the signal and not later
  // from the event loop. The path is captured by value because the connection outlives this call.
  // The single-shot type drops the connection after the first acceptance, so a retry through the
  // same dialog object is left alone.
  QObject::connect(
      dialog, &QDialog::accepted, dialog, [path] { std::filesystem::remove(path.toStdString()); },
      Qt::SingleShotConnection);
}

// Presses "Replace!" and chooses a new file `fileName` holding `replacement`;
// checks that the program ended with 1 and that `_new` is the ThreeMotions
// database with record `record` replaced.
void ReplaceAndCheck(WindowUnderTest& window, const std::string& fileName, const std::string& replacement,
                     size_t record) {
  // The step has to be queued before the click, because the click does not return until the modal
  // dialog has closed; the script's timer does its work meanwhile.
  ModalScript script;
  script.Then(ChooseFile(window.WriteFile(fileName, replacement)));
  window.ClickReplace();
  // A failing check returns from this helper only. The test is marked as failed, but its caller
  // goes on with the next statement.
  QVERIFY(script.Finished());
  QCOMPARE(window.endStatuses, std::vector<int>{1});
  // The offset and length come from a freshly built ThreeMotions, so the caller must have opened
  // exactly that database, under the name motions.db. Run, for example, is record 1.
  const auto layout = ThreeMotions().Records()[record];
  QCOMPARE(testing_support::ReadFile(window.dir.File("motions.db_new")),
           ExpectedSplice(ThreeMotions().Build(), layout.offset, layout.length, replacement));
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot named with _data supplies the rows for its
// namesake. The tests make their own WindowUnderTest, with its own folder and file set, so they do
// not depend on the order in which they run.
class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  void firstState() {
    WindowUnderTest window;
    TForm1& form = *window.form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Varkinet v1.0"));
    QCOMPARE(form.pos(), QPoint(192, 107));
    QCOMPARE(form.centralWidget()->size(), QSize(222, 154));
    // Equal minimum and maximum sizes are what fix the window's size.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    QCOMPARE(form.font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(form.font().pointSize(), 8);

    QComboBox* list = window.List();
    QVERIFY(list && list->isEditable());
    QCOMPARE(list->geometry(), QRect(10, 16, 210, 21));
    QVERIFY(!list->isEnabled());
    QCOMPARE(list->count(), 0);
    QCOMPARE(list->currentIndex(), -1);
    QCOMPARE(list->currentText(), kPrompt);

    QPushButton* button = window.ReplaceButton();
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("Replace!"));
    QCOMPARE(button->geometry(), QRect(79, 48, 65, 41));
    QVERIFY(!button->isEnabled());
    // An editable combo box has child widgets, such as its line edit, that take part in the focus
    // chain. They are skipped to find the first widget after the list as a whole, which must be
    // the button.
    QWidget* afterList = list->nextInFocusChain();
    while (list->isAncestorOf(afterList)) afterList = afterList->nextInFocusChain();
    QCOMPARE(afterList, static_cast<QWidget*>(button));

    // A null text means that the wording is not compared: Label3 only has to show something. Its
    // position, alignment and size are checked like those of the others.
    const struct {
      const char* name;
      QString text;
      QPoint topLeft;
    } labels[] = {{"Label1", "Varkinet v1.0", {71, 96}},
                  {"Label2", "Sunday 11th January, 2004", {50, 112}},
                  {"Label3", {}, {28, 128}}};
    for (const auto& expected : labels) {
      auto* label = window.Find<QLabel>(expected.name);
      QVERIFY2(label, expected.name);
      if (!expected.text.isNull()) QCOMPARE(label->text(), expected.text);
      QVERIFY(!label->text().isEmpty());
      QCOMPARE(label->pos(), expected.topLeft);
      QCOMPARE(label->alignment(), Qt::AlignCenter);
      // The label is exactly as large as its text needs, so a changed font or wording changes its
      // extent. The next check then catches a label that outgrows the window: Label3 starts at y =
      // 128 in an area 154 high, which leaves it 26 pixels.
      QCOMPARE(label->size(), label->sizeHint());
      QVERIFY2(form.centralWidget()->rect().contains(label->geometry()), expected.name);
    }

    auto* file = window.Find<QMenu>("File1");
    QVERIFY(window.Find<QMenuBar>("MainMenu1") && file);
    QCOMPARE(file->title(), QStringLiteral("File"));
    QCOMPARE(file->actions().size(), 2);
    QCOMPARE(file->actions()[0], window.Find<QAction>("OpenMotionDatabase1"));
    QCOMPARE(file->actions()[1], window.Find<QAction>("Exit1"));
    QCOMPARE(file->actions()[0]->text(), QStringLiteral("Open Motion Database"));
    QCOMPARE(file->actions()[1]->text(), QStringLiteral("Exit"));

    // Both dialogs exist before any command has run, which lets other tests find them by name and
    // connect to them in advance. ExistingFile mode refuses a name that does not exist, so a test
    // of a missing file has to delete it after the dialog has accepted it.
    for (const char* name : {"OpenMDBDialog", "OpenMIDialog"}) {
      auto* dialog = window.Find<QFileDialog>(name);
      QVERIFY2(dialog, name);
      QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
      QVERIFY(dialog->isSizeGripEnabled());
    }
  }

  // A window manager is told the window cannot be resized: no resize
  // function, no resize handles. Only an X server has such hints.
  void windowManagerHintsLeaveResizingOut() {
    // The native interface is null when Qt runs on a platform other than X11, so the connection
    // must not be fetched without the test for null.
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !connection)
      QSKIP("Motif hints are an X11 matter; this run has no X server (ui_window_tests_on_x_server has one)");
    WindowUnderTest window;
    constexpr char kName[] = "_MOTIF_WM_HINTS";
    // xcb hands its replies over as malloc memory that the caller frees, hence the deleter. The
    // argument 1 asks for the atom only if it already exists; otherwise the reply carries
    // XCB_ATOM_NONE. The length leaves out the terminating zero.
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof kName - 1, kName), nullptr),
        &std::free);
    QVERIFY(atom && atom->atom != XCB_ATOM_NONE);
    // Asks the server afresh on each call, because QTRY_COMPARE repeats the expression until it
    // matches. A property that is not there yet has no 32-bit format and gives an empty vector,
    // which simply counts as no match. The value length is in bytes: 20 bytes divided by 4 make
    // the five words requested.
    const auto hints = [&] {
      const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
          xcb_get_property_reply(connection,
                                 xcb_get_property(connection, 0, static_cast<xcb_window_t>(window.form->winId()),
                                                  atom->atom, atom->atom, 0, 5),
                                 nullptr),
          &std::free);
      std::vector<uint32_t> words;
      if (!reply || reply->format != 32) return words;
      const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
      words.assign(data, data + xcb_get_property_value_length(reply.get()) / 4);
      return words;
    };
    // Written once the event loop runs after the window is shown.
    QTRY_COMPARE(hints(), (std::vector<uint32_t>{0x3, 0x3c, 0x7a, 0, 0}));
    // The two bit checks single out what matters in the words compared above: 0x3c has bit 0x2
    // clear, and 0x7a has bit 0x4 clear. They still state the rule if the full list of words is
    // changed one day.
    const std::vector<uint32_t> words = hints();
    QCOMPARE(words[1] & 0x2u, 0u);  // MWM_FUNC_RESIZE
    QCOMPARE(words[2] & 0x4u, 0u);  // MWM_DECOR_RESIZEH
  }

  // Cancelling the database dialog creates nothing and changes nothing;
  // cancelling the replacement dialog leaves the database open, and a
  // further "Replace!" completes the job.
  void cancellingEachDialog() {
    WindowUnderTest window;
    const std::string database = ThreeMotions().Build();
    const QString path = window.WriteFile("motions.db", database);
    {
      // The inner block ends the script before the next command. A script left alive with no steps
      // would take the next dialog for an unexpected one and close it.
      ModalScript script;
      script.Then(PressEscape());
      window.ChooseMenuItem("OpenMotionDatabase1");
      QVERIFY(script.Finished());
    }
    QVERIFY(!window.List()->isEnabled());
    QCOMPARE(window.List()->currentText(), kPrompt);
    QCOMPARE(window.dir.Entries(), FolderEntries({"motions.db"}));

    window.OpenDatabase(path);
    // One lower-case letter is enough to select Run: matching ignores case, and the field is
    // completed to the whole name, as the check of the current text after the cancelled dialog
    // shows.
    window.TypeInList("r");
    QCOMPARE(window.List()->currentIndex(), 1);
    {
      ModalScript script;
      script.Then(PressEscape());
      window.ClickReplace();
      QVERIFY(script.Finished());
    }
    QVERIFY(window.List()->isEnabled() && window.ReplaceButton()->isEnabled());
    QCOMPARE(window.List()->currentIndex(), 1);
    QCOMPARE(window.List()->currentText(), QStringLiteral("Run"));
    QVERIFY(window.endStatuses.empty());
    // The output is already open while a database is, as exitAndClose checks, yet the folder must
    // show nothing beside the database until a replacement is complete.
    QCOMPARE(window.dir.Entries(), FolderEntries({"motions.db"}));

    ReplaceAndCheck(window, "run.bin", "a new run", 1);
  }

  // The empty name must keep its place and the lower-case one must not be sorted elsewhere. The
  // entry's index picks the record to replace, so a dropped or moved name would shift the later
  // ones onto wrong records.
  void openingListsTheNamesInFileOrder() {
    WindowUnderTest window;
    const QString path = window.WriteFile(
        "motions.db",
        DatabaseBuilder().Name("Walk").ShortRecord().Name("").ShortRecord().Name("run").ShortRecord().Build());
    window.OpenDatabase(path);
    QCOMPARE(Entries(window.List()), (QStringList{"Walk", "", "run"}));
    QVERIFY(window.List()->isEnabled());
    QVERIFY(window.ReplaceButton()->isEnabled());
    QCOMPARE(window.List()->currentText(), kPrompt);
    QCOMPARE(window.List()->currentIndex(), -1);
  }

  // A further opening replaces the list and the database the splice works
  // on; one that fails leaves nothing that could be replaced.
  void reopening() {
    WindowUnderTest window;
    const QString first = window.WriteFile("first.db", ThreeMotions().Build());
    const DatabaseBuilder secondBuilder = DatabaseBuilder().Name("Crawl").LongRecord(1, 0).Name("Swim").ShortRecord();
    const std::string second = secondBuilder.Build();
    const QString secondPath = window.WriteFile("second.db", second);

    window.OpenDatabase(first);
    {
      // Cancelling a further opening must not touch the database that is open, so the first list
      // is still expected afterwards.
      ModalScript script;
      script.Then(PressEscape());
      window.ChooseMenuItem("OpenMotionDatabase1");
      QVERIFY(script.Finished());
    }
    QCOMPARE(Entries(window.List()), (QStringList{"Walk", "Run", "Jump"}));
    QVERIFY(window.ReplaceButton()->isEnabled());
    window.OpenDatabase(secondPath);
    QCOMPARE(Entries(window.List()), (QStringList{"Crawl", "Swim"}));
    QCOMPARE(window.List()->currentIndex(), -1);

    // Only the second database has a name starting with "s". Index 1 would be Run in the first
    // one, so a splice that still used the old database would show up in the file comparison or as
    // first.db_new.
    window.TypeInList("s");
    QCOMPARE(window.List()->currentIndex(), 1);
    ModalScript script;
    script.Then(ChooseFile(window.WriteFile("swim.bin", std::string(40, 'S'))));
    window.ClickReplace();
    QVERIFY(script.Finished());
    QCOMPARE(window.endStatuses, std::vector<int>{1});
    const auto record = secondBuilder.Records()[1];
    QCOMPARE(testing_support::ReadFile(window.dir.File("second.db_new")),
             ExpectedSplice(second, record.offset, record.length, std::string(40, 'S')));
    QVERIFY(!testing_support::FileExists(window.dir.File("first.db_new")));
  }

  void failedReopeningLeavesNothingToReplace() {
    WindowUnderTest window;
    const std::string good = ThreeMotions().Build();
    const QString goodPath = window.WriteFile("good.db", good);
    // For two names this gives 312 + 34 + 10 = 356, so the cut file keeps bytes 0 to 355. It ends
    // ten bytes past offset 346, with the table still incomplete, and reading on fails.
    const int64_t insideIndexTable = 312 + 17 * 2 + 10;
    const QString cutPath =
        window.WriteFile("cut.db",
                         DatabaseBuilder().Name("A").Name("B").IndexEntries(2).Build().substr(0, insideIndexTable));

    // A good database with a selected entry comes first, so that the failed opening has a list, an
    // index and enabled controls to clear.
    window.OpenDatabase(goodPath);
    window.TypeInList("w");
    BoxSeen box;
    window.OpenDatabase(cutPath, ReadBoxAndPress(box, Qt::Key_Return));
    QCOMPARE(box.text, QStringLiteral("Read beyond end of file."));
    QVERIFY(!window.List()->isEnabled());
    QVERIFY(!window.ReplaceButton()->isEnabled());
    QCOMPARE(window.List()->count(), 0);
    QCOMPARE(window.List()->currentIndex(), -1);
    QCOMPARE(window.List()->currentText(), kPrompt);
    // Neither the database that was given up nor the cut one may leave an output behind.
    QCOMPARE(window.dir.Entries(), FolderEntries({"cut.db", "good.db"}));

    window.OpenDatabase(goodPath);
    QCOMPARE(Entries(window.List()), (QStringList{"Walk", "Run", "Jump"}));
    QVERIFY(window.ReplaceButton()->isEnabled());
  }

  // The rows vary two things at once: whether the list has entries, and which key closes the box.
  // A database without names still opens, and its button leads to the same message.
  void selectAMotionFirst_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("key");
    QTest::newRow("names, Enter") << QStringList{"Walk", "Run"} << int(Qt::Key_Return);
    QTest::newRow("no names, Esc") << QStringList{} << int(Qt::Key_Escape);
  }
  void selectAMotionFirst() {
    QFETCH(QStringList, names);
    QFETCH(int, key);
    WindowUnderTest window;
    DatabaseBuilder builder;
    for (const QString& name : names) builder.Name(name.toStdString()).ShortRecord();
    window.OpenDatabase(window.WriteFile("motions.db", builder.Build()));
    // The text matches no entry, so no index is selected even though the field is not empty.
    window.TypeInList("nothing by this name");

    BoxSeen box;
    ModalScript script;
    script.Then(ReadBoxAndPress(box, key));
    window.ClickReplace();
    QVERIFY(script.Finished());
    QCOMPARE(script.Unexpected(), QStringList());
    QCOMPARE(box.text, QStringLiteral("Select a motion first!"));
    QCOMPARE(box.title, kTitle);
    QCOMPARE(box.icon, int(QMessageBox::NoIcon));
    QCOMPARE(box.buttonCount, 1);
    // The single button has to be both the default and the escape button, since one row closes the
    // box with Enter and the other with Esc.
    QVERIFY(box.okIsDefaultAndEscape);
    QVERIFY(box.modal);
    QCOMPARE(box.offCentre, QPoint(0, 0));

    QVERIFY(window.endStatuses.empty());
    QVERIFY(window.ReplaceButton()->isEnabled());
    // The message must leave the typed text alone, so that the user can correct it.
    QCOMPARE(window.List()->currentText(), QStringLiteral("nothing by this name"));
    QCOMPARE(window.dir.Entries(), FolderEntries({"motions.db"}));
  }

  // The error box of a failed opening: a file gone between the choice and
  // the opening, a database shorter than its counts say, and a list that
  // takes no further entry.
  void errorBox_data() {
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("text");
    QTest::newRow("file not found") << "vanishes" << QStringLiteral("File not found.");
    QTest::newRow("short database") << "short" << QStringLiteral("Read beyond end of file.");
    QTest::newRow("list full") << "list full" << QStringLiteral("Unable to insert a line.");
  }
  void errorBox() {
    QFETCH(QString, cause);
    QFETCH(QString, text);
    WindowUnderTest window;
    // NameCount(5) declares five names where the file holds one, so reading runs past the end. The
    // other two causes need a sound file with three names.
    const DatabaseBuilder builder = cause == "short" ? DatabaseBuilder().Name("A").NameCount(5)
                                                     : DatabaseBuilder().Name("A").Name("B").Name("C");
    const QString path = window.WriteFile("motions.db", builder.Build());
    if (cause == "vanishes") RemoveWhenAccepted(window.Find<QFileDialog>("OpenMDBDialog"), path);
    // A combo box ignores items beyond its maximum count, so with a limit of 2 the third name, C,
    // is not taken. The limit has to be set before the opening.
    if (cause == "list full") window.List()->setMaxCount(2);

    BoxSeen box;
    window.OpenDatabase(path, ReadBoxAndPress(box, Qt::Key_Return));
    QCOMPARE(box.text, text);
    QCOMPARE(box.title, kTitle);
    QCOMPARE(box.icon, int(QMessageBox::Critical));
    QCOMPARE(box.buttonCount, 1);
    QVERIFY(box.modal);
    QVERIFY(!window.List()->isEnabled());
    QVERIFY(!window.ReplaceButton()->isEnabled());
    // This matters most for the full list: two names had already gone in when the third was
    // refused, and they must be removed again.
    QCOMPARE(window.List()->count(), 0);
    QCOMPARE(window.List()->currentText(), kPrompt);
    QVERIFY(!window.files.IsDatabaseOpen());
  }

  void retryAfterAReplacementThatCannotBeOpened() {
    WindowUnderTest window;
    const std::string database = ThreeMotions().Build();
    window.OpenDatabase(window.WriteFile("motions.db", database));
    // Upper-case letters select Jump, entry 2, which again shows that case is ignored.
    window.TypeInList("JU");
    QCOMPARE(window.List()->currentIndex(), 2);

    const QString gone = window.WriteFile("gone.bin", "x");
    RemoveWhenAccepted(window.Find<QFileDialog>("OpenMIDialog"), gone);
    BoxSeen box;
    {
      ModalScript script;
      // The dialog and the error box both come up within the one click, so both steps belong to
      // the same script, in that order.
      script.Then(ChooseFile(gone)).Then(ReadBoxAndPress(box, Qt::Key_Return));
      window.ClickReplace();
      QVERIFY(script.Finished());
    }
    QCOMPARE(box.text, QStringLiteral("File not found."));
    QCOMPARE(box.icon, int(QMessageBox::Critical));
    QVERIFY(window.endStatuses.empty());
    // Unlike a failed opening, a replacement that cannot be opened keeps the database, the list
    // and the selection, so the user can try again at once.
    QVERIFY(window.List()->isEnabled() && window.ReplaceButton()->isEnabled());
    QCOMPARE(window.List()->currentIndex(), 2);

    ReplaceAndCheck(window, "jump.bin", std::string(3, '\x7f'), 2);  // shorter than a size word
    // gone.bin is missing from the listing because it was deleted on acceptance; jump.bin was
    // written by ReplaceAndCheck.
    QCOMPARE(window.dir.Entries(), FolderEntries({"jump.bin", "motions.db", "motions.db_new"}));
  }

  // A database with more names than records opens, and the splice of a name
  // with no record fails in the walk. The window then shows what the library
  // left: a database still open, to retry on, or none.
  void failureInTheSpliceIsShownTruthfully() {
    WindowUnderTest window;
    // Ghost is entry 1, but the only record is number 0, so looking for its record runs off the
    // end of the file.
    const DatabaseBuilder builder = DatabaseBuilder().Name("Walk").ShortRecord().Name("Ghost");
    const std::string database = builder.Build();
    window.OpenDatabase(window.WriteFile("motions.db", database));
    window.TypeInList("g");
    QCOMPARE(window.List()->currentIndex(), 1);

    BoxSeen box;
    {
      ModalScript script;
      script.Then(ChooseFile(window.WriteFile("new.bin", "new"))).Then(ReadBoxAndPress(box, Qt::Key_Return));
      window.ClickReplace();
      QVERIFY(script.Finished());
    }
    QCOMPARE(box.text, QStringLiteral("Read beyond end of file."));
    QVERIFY(window.endStatuses.empty());
    QVERIFY(!testing_support::FileExists(window.dir.File("motions.db_new")));

    // Either outcome is accepted, but the controls must agree with it: both names and enabled
    // controls if the database is still open, an empty, disabled list if not.
    const bool open = window.files.IsDatabaseOpen();
    QCOMPARE(window.List()->isEnabled(), open);
    QCOMPARE(window.ReplaceButton()->isEnabled(), open);
    QCOMPARE(window.List()->count(), open ? 2 : 0);
    if (!open) {
      QCOMPARE(window.List()->currentText(), kPrompt);
      return;
    }
    // Walk does have a record, so the same replacement file now succeeds. Path is used instead of
    // WriteFile because new.bin is still in the folder from the first attempt.
    window.TypeInList("w");
    ModalScript script;
    script.Then(ChooseFile(window.Path("new.bin")));
    window.ClickReplace();
    QVERIFY(script.Finished());
    QCOMPARE(window.endStatuses, std::vector<int>{1});
    const auto record = builder.Records()[0];
    QCOMPARE(testing_support::ReadFile(window.dir.File("motions.db_new")),
             ExpectedSplice(database, record.offset, record.length, "new"));
  }

  // "Exit" ends with 1 and closing the window without a status of its own
  // (the event loop then ends with 0); both leave no unfinished output.
  void exitAndClose() {
    // Each pass builds a new window and folder, since the first one has already ended its program.
    for (bool exit : {true, false}) {
      WindowUnderTest window;
      window.OpenDatabase(window.WriteFile("motions.db", ThreeMotions().Build()));
      // Makes sure there is an open output to give up; without this, the later check that it is
      // closed could pass without testing anything.
      QVERIFY(window.files.output().IsOpen());
      if (exit) {
        window.ChooseMenuItem("Exit1");
        QCOMPARE(window.endStatuses, std::vector<int>{1});
      } else {
        QVERIFY(window.form->close());
        QVERIFY(window.endStatuses.empty());
      }
      QVERIFY(!window.files.output().IsOpen());
      QVERIFY(!window.files.database().IsOpen());
      QCOMPARE(window.dir.Entries(), FolderEntries({"motions.db"}));
    }
  }
};

// Supplies a main that creates the application object the widgets need and then runs the slots.
// The .moc file is included after it because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(WindowTest)
#include "window_test.moc"

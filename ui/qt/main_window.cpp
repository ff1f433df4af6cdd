#include "ui/qt/main_window.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QCompleter>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>

#include "motion/error.h"
#include "motion/engine/opening.h"
#include "motion/engine/splice.h"
#include "ui/common/error_text.h"
#include "ui/common/texts.h"
#include "ui/common/window_state.h"
#include "ui/qt/error_box.h"
#include "ui/qt/message_box.h"
#include "ui/qt/push_button.h"
#include "ui/qt/window_manager_hints.h"

namespace {

QString Text(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }
QRect Geometry(ui::Rect rect) { return {rect.left, rect.top, rect.width, rect.height}; }

QFileDialog* CreateOpenDialog(QWidget* parent, const QString& name) {
  auto* dialog = new QFileDialog(parent);
  dialog->setObjectName(name);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);  // the path and the file must exist
  // Qt's own dialog behaves the same on every desktop and has no read-only box.
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setSizeGripEnabled(true);
  // Enter on a typed path can accept the dialog while its completion popup is
  // still up; left there, the popup would swallow the next click and keys.
  QObject::connect(dialog, &QDialog::finished, dialog, [dialog] {
    for (QCompleter* completer : dialog->findChildren<QCompleter*>()) completer->popup()->hide();
  });
  return dialog;
}

QLabel* CreateLabel(QWidget* parent, const QString& name, ui::LabelText text) {
  auto* label = new QLabel(Text(text.text), parent);
  label->setObjectName(name);
  label->setAlignment(Qt::AlignCenter);
  label->move(text.topLeft.left, text.topLeft.top);
  label->adjustSize();  // sized to its text in the font shown, left edge kept
  return label;
}

// Qt's file dialogs read their last folder, history and layout from a
// settings file at creation and write them back when destroyed. The program
// keeps no settings: the settings paths are put inside a file that is no
// folder, where nothing can be read and every write fails quietly. (Where
// the native format is the registry, as on Windows, the paths do not apply.)
void KeepNoSettings() {
  const QString nowhere = QStringLiteral("/dev/null");
  for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
    for (const auto scope : {QSettings::UserScope, QSettings::SystemScope}) QSettings::setPath(format, scope, nowhere);
  }
}

std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

TForm1::TForm1(motion::FileSet& files, EndProgram endProgram, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      files_(files),
      endProgram_(std::move(endProgram)) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(Text(ui::kCaption));
  QFont font(QStringLiteral("MS Sans Serif"));  // the system substitutes where it is missing
  font.setPointSize(ui::kFontPointSize);
  setFont(font);
  KeepNoSettings();  // before the dialogs are made
  CreateControls();
  // Minimum and maximum size alike: maximising, where the window system
  // offers it, leaves the window as it is.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  move(ui::kWindowPosition.left, ui::kWindowPosition.top);
  FormCreate();
}

void TForm1::CreateControls() {
  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
  setMenuBar(MainMenu1);
  File1 = MainMenu1->addMenu(Text(ui::kFileMenu));
  File1->setObjectName(QStringLiteral("File1"));
  File1->setFont(font());  // a menu is a window of its own and inherits nothing
  OpenMotionDatabase1 = File1->addAction(Text(ui::kOpenMotionDatabaseItem));
  OpenMotionDatabase1->setObjectName(QStringLiteral("OpenMotionDatabase1"));
  Exit1 = File1->addAction(Text(ui::kExitItem));
  Exit1->setObjectName(QStringLiteral("Exit1"));
  // F10 opens "File", as in Windows programs; Alt works through the menu bar.
  auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
  connect(menuKey, &QShortcut::activated, MainMenu1, [this] { MainMenu1->setActiveAction(File1->menuAction()); });

  auto* client = new QWidget(this);
  client->setFixedSize(ui::kClientWidth, ui::kClientHeight);
  setCentralWidget(client);

  MotionNameSelector = new TAutoCompleteComboBox(client);
  MotionNameSelector->setObjectName(QStringLiteral("MotionNameSelector"));
  MotionNameSelector->setGeometry(Geometry(ui::kMotionNameSelectorRect));

  Button1 = new TPushButton(Text(ui::kReplaceCaption), client);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(Geometry(ui::kButton1Rect));

  Label1 = CreateLabel(client, QStringLiteral("Label1"), ui::kLabel1);
  Label2 = CreateLabel(client, QStringLiteral("Label2"), ui::kLabel2);
  Label3 = CreateLabel(client, QStringLiteral("Label3"), ui::kLabel3);

  setTabOrder(MotionNameSelector, Button1);

  OpenMDBDialog = CreateOpenDialog(this, QStringLiteral("OpenMDBDialog"));
  OpenMIDialog = CreateOpenDialog(this, QStringLiteral("OpenMIDialog"));

  connect(OpenMotionDatabase1, &QAction::triggered, this, [this] { Run(&TForm1::OpenMotionDatabase1Click); });
  connect(Button1, &QPushButton::clicked, this, [this] { Run(&TForm1::Button1Click); });
  connect(Exit1, &QAction::triggered, this, [this] { Run(&TForm1::Exit1Click); });
}

void TForm1::Run(void (TForm1::*handler)()) {
  ui::RunShowingErrors(this, [this, handler] { (this->*handler)(); });
  ShowState(ui::StateOf(files_.IsDatabaseOpen()));
}

void TForm1::FormCreate() {
  // The file set starts with no database; only the controls need setting.
  ShowState(ui::WindowState::kNoDatabase);
}

void TForm1::OpenMotionDatabase1Click() {
  if (!ChooseFile(OpenMDBDialog)) return;
  const QString path = OpenMDBDialog->selectedFiles().value(0);
  // Position k in the list must name record k of the database open now.
  ShowState(ui::WindowState::kNoDatabase);
  QStringList names;
  motion::OpenDatabase(files_, LocalPath(path), [&](const std::string& name) {
    if (names.size() >= MotionNameSelector->maxCount()) throw ui::UnableToInsertLine();
    names.append(QString::fromStdString(name));
  });
  MotionNameSelector->AppendEntries(names);
  // Showing No database took the keyboard from a focused list or button:
  // the list takes it, as a keyboard-only user expects.
  ShowState(ui::WindowState::kDatabaseOpen);
  MotionNameSelector->setFocus(Qt::OtherFocusReason);
}

void TForm1::Button1Click() {
  const int position = MotionNameSelector->SelectedIndex();
  if (position < 0) {
    ui::ShowMessage(Text(ui::kSelectMotionFirst));
    return;
  }
  if (!ChooseFile(OpenMIDialog)) return;
  motion::Splice(files_, position, LocalPath(OpenMIDialog->selectedFiles().value(0)));
  endProgram_(1);
}

void TForm1::Exit1Click() {
  // The program ends here; a failure to remove the unfinished output has no
  // one left to be told to.
  (void)files_.Discard();
  endProgram_(1);
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // Maximised, the window keeps its fixed size, also where the window system
  // ignores the size hints.
  if (size() != minimumSize() && minimumSize() == maximumSize()) resize(minimumSize());
}

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Qt writes its own hints as it maps the window, after this event: ours go
  // over them once the event loop runs again.
  QTimer::singleShot(0, this, [this] { ui::AdvertiseFixedSize(*this); });
}

void TForm1::closeEvent(QCloseEvent* event) {
  (void)files_.Discard();
  event->accept();
}

bool TForm1::ChooseFile(QFileDialog* dialog) {
  // The folder stays; the name chosen last time does not, so that what the
  // user types is the whole name and not an addition to the last one.
  // QFileDialog has no call that empties the field (selectFile ignores ""),
  // so it is found by the name Qt's own dialog gives it.
  if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name->clear();
  return dialog->exec() == QDialog::Accepted;
}

void TForm1::ShowState(ui::WindowState state) {
  const ui::ControlsShown shown = ui::ControlsFor(state);
  if (shown.emptyListWithPrompt) {
    MotionNameSelector->RemoveEntries();
    MotionNameSelector->ShowTextWithNoEntry(Text(ui::kPrompt));
  }
  MotionNameSelector->setEnabled(shown.enabled);
  Button1->setEnabled(shown.enabled);
}

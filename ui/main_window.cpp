#include "ui/main_window.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QCompleter>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include "motion/error.h"
#include "motion/opening.h"
#include "motion/splice.h"
#include "ui/error_box.h"
#include "ui/message_box.h"

namespace {

const QString kPrompt = QStringLiteral("Select Motion To Replace Here");
constexpr QSize kClientSize(222, 154);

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

QLabel* CreateLabel(QWidget* parent, const QString& name, const QString& text, QPoint position) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setAlignment(Qt::AlignCenter);
  label->move(position);
  label->adjustSize();  // sized to its text in the font shown, left edge kept
  return label;
}

std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

TForm1::TForm1(motion::FileSet& files, EndProgram endProgram, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      files_(files),
      endProgram_(std::move(endProgram)) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Varkinet v1.0"));
  QFont font(QStringLiteral("MS Sans Serif"));  // the system substitutes where it is missing
  font.setPointSize(8);
  setFont(font);
  CreateControls();
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  move(192, 107);
  FormCreate();
}

void TForm1::CreateControls() {
  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
  setMenuBar(MainMenu1);
  File1 = MainMenu1->addMenu(QStringLiteral("File"));
  File1->setObjectName(QStringLiteral("File1"));
  File1->setFont(font());  // a menu is a window of its own and inherits nothing
  OpenMotionDatabase1 = File1->addAction(QStringLiteral("Open Motion Database"));
  OpenMotionDatabase1->setObjectName(QStringLiteral("OpenMotionDatabase1"));
  Exit1 = File1->addAction(QStringLiteral("Exit"));
  Exit1->setObjectName(QStringLiteral("Exit1"));

  auto* client = new QWidget(this);
  client->setFixedSize(kClientSize);
  setCentralWidget(client);

  MotionNameSelector = new TAutoCompleteComboBox(client);
  MotionNameSelector->setObjectName(QStringLiteral("MotionNameSelector"));
  MotionNameSelector->setGeometry(10, 16, 210, 21);

  Button1 = new QPushButton(QStringLiteral("Replace!"), client);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(79, 48, 65, 41);

  Label1 = CreateLabel(client, QStringLiteral("Label1"), QStringLiteral("Varkinet v1.0"), {71, 96});
  Label2 = CreateLabel(client, QStringLiteral("Label2"), QStringLiteral("Sunday 11th January, 2004"), {50, 112});
  Label3 = CreateLabel(client, QStringLiteral("Label3"), QStringLiteral("Motion splicing for modders"), {28, 128});

  setTabOrder(MotionNameSelector, Button1);

  OpenMDBDialog = CreateOpenDialog(this, QStringLiteral("OpenMDBDialog"));
  OpenMIDialog = CreateOpenDialog(this, QStringLiteral("OpenMIDialog"));

  connect(OpenMotionDatabase1, &QAction::triggered, this, [this] { Run(&TForm1::OpenMotionDatabase1Click); });
  connect(Button1, &QPushButton::clicked, this, [this] { Run(&TForm1::Button1Click); });
  connect(Exit1, &QAction::triggered, this, [this] { Run(&TForm1::Exit1Click); });
}

void TForm1::Run(void (TForm1::*handler)()) {
  ui::RunReportingErrors(this, [this, handler] { (this->*handler)(); });
  ShowFileSetState();
}

void TForm1::FormCreate() {
  // The file set starts with no database; only the controls need setting.
  ShowNoDatabase();
}

void TForm1::OpenMotionDatabase1Click() {
  if (OpenMDBDialog->exec() != QDialog::Accepted) return;
  const QString path = OpenMDBDialog->selectedFiles().value(0);
  // Position k in the list must name record k of the database open now.
  MotionNameSelector->setEnabled(false);
  Button1->setEnabled(false);
  MotionNameSelector->RemoveEntries();
  QStringList names;
  motion::OpenDatabase(files_, LocalPath(path), [&](const std::string& name) {
    if (names.size() >= MotionNameSelector->maxCount()) throw motion::IoError(motion::kUnableToInsertLine);
    names.append(QString::fromStdString(name));
  });
  MotionNameSelector->AppendEntries(names);
}

void TForm1::Button1Click() {
  const int selected = MotionNameSelector->currentIndex();
  if (selected < 0) {
    ui::ShowMessage(QStringLiteral("Select a motion first!"));
    return;
  }
  if (OpenMIDialog->exec() != QDialog::Accepted) return;
  motion::Splice(files_, selected, LocalPath(OpenMIDialog->selectedFiles().value(0)));
  endProgram_(1);
}

void TForm1::Exit1Click() {
  // The program ends here; a failure to remove the unfinished output has no
  // one left to be told to.
  motion::DiscardFileSet(files_);
  endProgram_(1);
}

void TForm1::closeEvent(QCloseEvent* event) {
  motion::DiscardFileSet(files_);
  event->accept();
}

void TForm1::ShowFileSetState() {
  if (files_.IsDatabaseOpen()) {
    MotionNameSelector->setEnabled(true);
    Button1->setEnabled(true);
  } else {
    ShowNoDatabase();  // no opening yet, or a failure closed the file set
  }
}

void TForm1::ShowNoDatabase() {
  MotionNameSelector->RemoveEntries();
  MotionNameSelector->setEditText(kPrompt);
  MotionNameSelector->setEnabled(false);
  Button1->setEnabled(false);
}

#include "ui/qt/auto_complete_combo_box.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QStyledItemDelegate>

#include "motion/report/completion.h"

namespace {

// Entries are 13 pixels high; a fixed height also spares the popup from
// measuring every one of a few hundred thousand names.
class FixedHeightDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), 13};
  }
};

bool IsTypedCharacter(const QKeyEvent& key) {
  if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  const QString text = key.text();
  return text.size() == 1 && motion::report::IsCompletingCharacter(text.at(0).unicode());
}

}  // namespace

TAutoCompleteComboBox::TAutoCompleteComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  setCompleter(nullptr);  // the completion below replaces Qt's own
  // Never measure the entries to size the box: its size is fixed.
  setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  auto* list = new QListView(this);
  list->setUniformItemSizes(true);
  setView(list);
  setItemDelegate(new FixedHeightDelegate(this));
  connect(this, &QComboBox::editTextChanged, this, [this](const QString& text) {
    if (currentIndex() >= 0 && motion::report::IndexShowing(entries_, currentIndex(), text.toStdU16String()) < 0) {
      DeselectKeepingField();
    }
  });
}

void TAutoCompleteComboBox::AppendEntries(const QStringList& entries) {
  const QString field = currentText();
  const int selected = currentIndex();
  std::vector<std::u16string> copies;
  copies.reserve(static_cast<size_t>(entries.size()));
  for (const QString& entry : entries) copies.push_back(entry.toStdU16String());
  entries_.Append(std::move(copies));
  addItems(entries);  // one insertion, however many entries
  // Qt selects the first entry of a list that was empty; the field must not change.
  if (currentIndex() != selected) {
    setCurrentIndex(selected);
    setEditText(field);
  }
}

void TAutoCompleteComboBox::RemoveEntries() {
  const QString field = currentText();
  clear();
  entries_.Clear();
  setEditText(field);
}

void TAutoCompleteComboBox::ShowTextWithNoEntry(const QString& text) {
  setCurrentIndex(-1);
  setEditText(text);
}

int TAutoCompleteComboBox::SelectedIndex() const {
  return motion::report::IndexShowing(entries_, currentIndex(), currentText().toStdU16String());
}

void TAutoCompleteComboBox::keyPressEvent(QKeyEvent* event) {
  if (IsTypedCharacter(*event) && Complete(event->text())) {
    event->accept();
    return;
  }
  QComboBox::keyPressEvent(event);
}

bool TAutoCompleteComboBox::Complete(const QString& typed) {
  QLineEdit* field = lineEdit();
  const int start = field->hasSelectedText() ? field->selectionStart() : field->cursorPosition();
  const auto completed = motion::report::CompleteTyped(entries_, field->text().toStdU16String(),
                                                       static_cast<size_t>(start), typed.toStdU16String());
  if (!completed) return false;  // the character goes into the field as usual
  setCurrentIndex(completed->index);
  const QString text = QString::fromStdU16String(completed->text);
  setEditText(text);  // also when the entry was selected already
  const auto selectionStart = static_cast<int>(completed->selectionStart);
  field->setSelection(selectionStart, static_cast<int>(text.size()) - selectionStart);
  return true;
}

void TAutoCompleteComboBox::DeselectKeepingField() {
  QLineEdit* field = lineEdit();
  const QString text = field->text();
  const int cursor = field->cursorPosition();
  setCurrentIndex(-1);  // clears the field, which is put back at once
  field->setText(text);
  field->setCursorPosition(cursor);
}

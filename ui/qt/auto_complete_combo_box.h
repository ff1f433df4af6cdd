// An editable combo box with the classic auto-completion of
// motion/report/completion.h. Its selected index always names what the field
// shows: the moment the field's text stops being the selected entry's text,
// the index becomes -1 and the text stays.
#pragma once

#include <QComboBox>
#include <QStringList>

#include "motion/report/completion.h"

class TAutoCompleteComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit TAutoCompleteComboBox(QWidget* parent = nullptr);

  // Appends `entries` in one insertion, leaving the field and the selection
  // (none) as they were.
  void AppendEntries(const QStringList& entries);
  // Empties the list; the field keeps its text.
  void RemoveEntries();
  // Selects no entry and shows `text` in the field.
  void ShowTextWithNoEntry(const QString& text);
  // The selected entry, -1 unless the field shows exactly its text.
  int SelectedIndex() const;

 protected:
  // Keys reach the combo box, which hands them on to its field.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Returns whether the character was taken by the completion.
  bool Complete(const QString& typed);
  void DeselectKeepingField();

  motion::report::CompletionList entries_;  // the same entries as the model, for the shared completion
};

// An editable combo box with the classic auto-completion: each typed
// character selects the first entry that begins with the text before the
// field's selected part plus that character, ignoring case. Its selected index
// always names what the field shows: the moment the field's text stops being
// the selected entry's text, the index becomes -1 and the text stays.
#pragma once

#include <QComboBox>
#include <QStringList>

class TAutoCompleteComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit TAutoCompleteComboBox(QWidget* parent = nullptr);

  // Appends `entries` in one insertion, leaving the field and the selection
  // (none) as they were.
  void AppendEntries(const QStringList& entries);
  // Empties the list; the field keeps its text.
  void RemoveEntries();

 protected:
  // Keys reach the combo box, which hands them on to its field.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Returns whether the character was taken by the completion.
  bool Complete(const QString& typed);
  void DeselectKeepingField();
};

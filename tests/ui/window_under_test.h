// The main window with its own file set and folder, found and driven through
// its controls' object names as a person would use them.
#pragma once

#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "motion/engine/file_set.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/modal_script.h"
#include "ui/qt/main_window.h"

class QComboBox;
class QPushButton;

namespace ui_testing {

class WindowUnderTest {
 public:
  WindowUnderTest();
  ~WindowUnderTest();

  testing_support::TempDir dir;
  motion::FileSet files{motion::SystemFileSystem()};
  std::vector<int> endStatuses;  // what the window asked the program to end with
  std::unique_ptr<TForm1> form;

  template <typename Widget>
  Widget* Find(const char* name) const {
    return form->findChild<Widget*>(QString::fromLatin1(name));
  }
  QComboBox* List() const;
  QPushButton* ReplaceButton() const;

  // A path in the folder, with `bytes` written there.
  QString WriteFile(const std::string& name, const std::string& bytes) const;
  QString Path(const std::string& name) const { return QString::fromStdString(dir.File(name)); }

  // Clicks "File" in the menu bar, then the item of that object name; the
  // script answers the modals the command opens.
  void ChooseMenuItem(const char* itemName);
  // "File", "Open Motion Database", the path typed into the dialog; a further
  // step for a modal that follows (an error box) may be given.
  void OpenDatabase(const QString& path, ModalScript::Step then = nullptr);
  // Clicks the list's field, selects all of it and types `keys`.
  void TypeInList(const QString& keys);
  void ClickReplace();
};

}  // namespace ui_testing

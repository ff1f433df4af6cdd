#include "ui/qt/message_box.h"

#include <QMessageBox>

#include "ui/qt/application_title.h"

namespace ui {

void ShowMessage(const QString& text) {
  // No parent: a top-level box is centred on the screen, not on the window.
  QMessageBox box(QMessageBox::NoIcon, ApplicationTitle(), text, QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Ok);
  box.exec();
}

}  // namespace ui

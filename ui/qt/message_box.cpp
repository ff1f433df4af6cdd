#include "ui/qt/message_box.h"

#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>

#include "ui/qt/application_title.h"

namespace ui {
namespace {

// A box with no parent is placed by QDialog before QMessageBox gives it its
// final size in its own show event, so it would stand off the centre by half
// the change. Placed again once that size is known, before it is mapped.
class CentredMessageBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);
    if (const QScreen* screen = this->screen()) move(pos() + screen->geometry().center() - frameGeometry().center());
  }
};

}  // namespace

void ShowMessage(const QString& text) {
  // No parent: a top-level box is centred on the screen, not on the window.
  CentredMessageBox box(QMessageBox::NoIcon, ApplicationTitle(), text, QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Ok);
  box.exec();
}

}  // namespace ui

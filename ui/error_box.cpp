/*
 * Runs a command and shows the error it throws in a modal box, returning once the box is closed.
 */
#include "ui/error_box.h"

#include <QMessageBox>
#include <exception>

#include "motion/error.h"
#include "ui/application_title.h"

namespace ui {

void ShowErrorBox(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Critical, ApplicationTitle(), text, QMessageBox::Ok, parent);
  // Without this Qt guesses the format, and text that looks like markup would be rendered as such.
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

void RunReportingErrors(QWidget* parent, const std::function<void()>& command) {
  try {
    command();
  } catch (const motion::IoError& error) {
    // The first matching handler wins, so this one stands before the general one.
    ShowErrorBox(parent, QString::fromStdString(motion::ErrorMessage(error)));
  } catch (const std::exception& error) {
    ShowErrorBox(parent, QString::fromLocal8Bit(error.what()));
  }
}

}  // namespace ui

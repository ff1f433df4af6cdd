/*
 * A failing command's text travels from RunReportingErrors through the lambda into a modal box,
 * which blocks until it is dismissed.
 */
#include "ui/qt/error_box.h"

#include <QMessageBox>

#include "ui/common/error_text.h"
#include "ui/qt/application_title.h"

namespace ui {

void ShowErrorBox(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Critical, ApplicationTitle(), text, QMessageBox::Ok, parent);
  // Qt's default guesses the format and would render text that looks like HTML as markup.
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

void RunShowingErrors(QWidget* parent, const std::function<void()>& command) {
  RunReportingErrors(command,
                     [parent](const std::string& text) { ShowErrorBox(parent, QString::fromStdString(text)); });
}

}  // namespace ui

/*
 * Passes the executable's path as UTF-8 to the shared title rule and converts the result back.
 */
#include "ui/qt/application_title.h"

#include <QCoreApplication>

#include "ui/common/application_title.h"

namespace ui {

QString ApplicationTitle() {
  return QString::fromStdString(ApplicationTitle(QCoreApplication::applicationFilePath().toStdString()));
}

}  // namespace ui

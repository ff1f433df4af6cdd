/*
 * Cuts a path down to a title; the overload without arguments does so for the running program.
 */
#include "ui/application_title.h"

#include <QCoreApplication>

namespace ui {

QString ApplicationTitle(const QString& programPath) {
  // Without a slash, -1 + 1 keeps everything.
  QString name = programPath.mid(programPath.lastIndexOf(QLatin1Char('/')) + 1);
  const qsizetype dot = name.indexOf(QLatin1Char('.'));
  if (dot >= 0) name.truncate(dot);
  if (name.isEmpty()) return name;
  return name.left(1) + name.mid(1).toLower();
}

QString ApplicationTitle() { return ApplicationTitle(QCoreApplication::applicationFilePath()); }

}  // namespace ui

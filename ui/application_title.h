// The title that the program's message and error boxes carry.
#pragma once

#include <QString>

namespace ui {

// The program file's name without its folder, cut at its first '.', with its
// first character as it is and every later one in lower case:
// "/opt/VARKINET.EXE" gives "Varkinet", "/usr/bin/varkinet" gives "varkinet".
QString ApplicationTitle(const QString& programPath);

// The title of this running program.
QString ApplicationTitle();

}  // namespace ui

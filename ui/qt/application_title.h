// The title that the program's message and error boxes carry.
#pragma once

#include <QString>

namespace ui {

// The application title of this running program, by the rule of
// ui/common/application_title.h.
QString ApplicationTitle();

}  // namespace ui

// The window's design is in pixels at 96 dots per inch. The programs tell
// Windows that they are DPI-aware, so that it does not stretch the window as
// a bitmap on a denser screen; the window scales its design to the system's
// DPI instead, and at 96 DPI it is the design pixel for pixel.
#pragma once

#include <windows.h>

namespace win32 {

inline int Scaled(int designPixels) { return ::MulDiv(designPixels, static_cast<int>(::GetDpiForSystem()), 96); }

// The height that CreateFont takes for a font of `points` points.
inline int FontHeight(int points) { return -::MulDiv(points, static_cast<int>(::GetDpiForSystem()), 72); }

}  // namespace win32

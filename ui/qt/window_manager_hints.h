// What an X window manager is told about the main window beyond Qt's own hints.
#pragma once

#include <QWidget>
#include <cstdint>

namespace ui {

// The Motif hints of a fixed-size window, as the Windows window's are: it can
// be moved, minimised, maximised (keeping its size) and closed, with no
// resizing function and no resize handles. Qt's xcb backend offers resizing
// in them whatever the window's flags, so they are written over Qt's once
// the window is shown. Does nothing on any platform but X11.
void AdvertiseFixedSize(QWidget& window);

// The Motif hints as written: flags, functions, decorations, input mode, status.
inline constexpr uint32_t kFixedSizeMotifHints[5] = {0x3, 0x3c, 0x7a, 0, 0};

}  // namespace ui

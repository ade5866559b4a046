// What a floating window asks of an X11 window manager beyond Qt's window flags. Does nothing on other
// platforms (offscreen, Wayland) or where the X libraries were not there at build time.
#pragma once

class QWidget;

namespace X11Window {

// Asks that window be shown on every desktop (_NET_WM_DESKTOP 0xFFFFFFFF). Call before each show: window
// managers drop the property when a window is hidden, and one that knows no desktops ignores it.
void showOnAllDesktops(QWidget* window);

} // namespace X11Window

// What a floating window asks of an X11 window manager beyond Qt's window flags. Does nothing on other
// platforms (offscreen, Wayland) or where the X libraries were not there at build time.
#pragma once

class QWidget;

namespace X11Window {

// Asks that window be shown on every desktop (_NET_WM_DESKTOP 0xFFFFFFFF). Call before each show: window
// managers drop the property when a window is hidden, and one that knows no desktops ignores it.
void showOnAllDesktops(QWidget* window);

// Makes a tool window without a parent a transient of its whole application (WM_TRANSIENT_FOR removed, the
// window group kept), which a window manager stacks above every window of the group: also above one that is
// full screen, where a window merely kept above the others stays under it. Qt points WM_TRANSIENT_FOR at its
// hidden leader window on each showing: call right after each show, on the same connection, so that the
// window manager reads the property without it when it maps the window. Minimizing the window still leaves
// the others alone: it is nobody's direct transient.
void floatOverItsGroup(QWidget* window);

} // namespace X11Window

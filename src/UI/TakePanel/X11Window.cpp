// The window manager hints that Qt has no call for.
#include "UI/TakePanel/X11Window.h"

#include <QGuiApplication>
#include <QWidget>

#ifdef TK_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#endif

namespace X11Window {

#ifdef TK_HAVE_XCB
namespace {

xcb_connection_t* connection()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

} // namespace
#endif

void showOnAllDesktops(QWidget* window)
{
#ifdef TK_HAVE_XCB
    xcb_connection_t* connection = X11Window::connection();
    if (!connection) {
        return;
    }
    const char* name = "_NET_WM_DESKTOP";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    if (!atom) {
        return;
    }
    // Read by the window manager when it maps the window; every desktop is the value 0xFFFFFFFF.
    const uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), atom->atom,
                        XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    xcb_flush(connection);
    std::free(atom);
#else
    Q_UNUSED(window);
#endif
}

void floatOverItsGroup(QWidget* window)
{
#ifdef TK_HAVE_XCB
    xcb_connection_t* connection = X11Window::connection();
    if (!connection) {
        return;
    }
    // Without the property, a utility window of a window group is the group's transient (ICCCM and EWMH);
    // with it pointing at a window nobody manages, it is nobody's.
    xcb_delete_property(connection, xcb_window_t(window->winId()), XCB_ATOM_WM_TRANSIENT_FOR);
    xcb_flush(connection);
#else
    Q_UNUSED(window);
#endif
}

} // namespace X11Window

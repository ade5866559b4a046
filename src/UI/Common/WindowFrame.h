// What the window manager adds around a top-level window, for sizing windows before they are shown.
#pragma once

#include <QSize>

namespace WindowFrame {

// Room left around a window for the window manager's title bar and borders.
inline constexpr QSize kAllowance{16, 48};

} // namespace WindowFrame

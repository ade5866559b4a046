// The take panel's small line symbols (trash can, pencil, chevrons), drawn in a given colour so they follow
// the light and dark schemes without an icon theme.
#pragma once

#include <QColor>
#include <QIcon>

namespace TakePanelIcons {

enum class Symbol { trash, pencil, chevronRight, chevronDown };

// The symbol at size × size pixels (drawn sharp at twice that for high-density screens) in colour; the
// disabled mode is the same symbol in disabledColour.
QIcon icon(Symbol symbol, const QColor& colour, const QColor& disabledColour, int size);

} // namespace TakePanelIcons

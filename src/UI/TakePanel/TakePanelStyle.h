// The take panel's few colours and fonts: the secondary text, the standard orange and red of the short-take
// mark and the delete buttons, and the sizes its texts are set in.
#pragma once

#include "UI/Common/Theme.h"

#include <QColor>
#include <QFont>

namespace TakePanelStyle {

// Dimmed text: the info lines, the "T" label and the recent-list toggle.
inline constexpr double kSecondaryOpacity = 0.5;
// The pencil symbol, and any symbol of a disabled button.
inline constexpr double kSymbolOpacity = 0.85;
inline constexpr double kDisabledSymbolOpacity = 0.25;
// The short-take capsule's fill is its orange at this opacity.
inline constexpr double kShortMarkFillOpacity = 0.15;

QColor secondary(ColorScheme scheme = Theme::scheme());
// The standard orange and red, a little lighter in the dark scheme as the platform draws them.
QColor orange(ColorScheme scheme = Theme::scheme());
QColor red(ColorScheme scheme = Theme::scheme());

// A font of pixelSize and weight; only those (and, when monospaced, the family) are fixed, so the rest
// follows the application's font and Hangul never falls back to boxes.
QFont font(int pixelSize, QFont::Weight weight = QFont::Normal, bool monospaced = false);

} // namespace TakePanelStyle

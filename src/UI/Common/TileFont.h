// Fonts of the camera area: sizes are given in pixels (the design's points at 96 dpi), the family is the
// application's (Hangul included) unless a monospaced or rounded design is asked for.
#pragma once

#include <QFont>

namespace TileFont {

enum class Design { standard, monospaced, rounded };

QFont make(qreal pixelSize, QFont::Weight weight = QFont::Normal, Design design = Design::standard);

} // namespace TileFont

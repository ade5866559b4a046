// Font choice for the tiles, the strip and the waiting screen.
#include "UI/Common/TileFont.h"

#include <QGuiApplication>

#include <cmath>

namespace TileFont {

// Builds a font from the application's own, so that its families remain as fallbacks for glyphs
// the asked design lacks. Special designs go ahead of them, while the standard design only appends
// one at the end.
QFont make(qreal pixelSize, QFont::Weight weight, Design design)
{
    QFont font = QGuiApplication::font();
    const QStringList base = font.families();
    switch (design) {
    case Design::monospaced:
        font.setFamilies(QStringList{"DejaVu Sans Mono", "NanumGothicCoding"} + base);
        font.setStyleHint(QFont::Monospace);
        break;
    case Design::rounded:
        font.setFamilies(QStringList{"NanumSquareRound"} + base);
        break;
    case Design::standard:
        font.setFamilies(base + QStringList{"NanumGothic"});
        break;
    }
    // Pixel sizes are whole and must be above zero: 7.5 becomes 8, and 0.3 becomes 1.
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setWeight(weight);
    return font;
}

} // namespace TileFont

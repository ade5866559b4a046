// Line symbols painted with QPainterPath on a 16-unit grid.
#include "UI/TakePanel/TakePanelIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace TakePanelIcons {

namespace {

// Path coordinates run from 0 to this on both axes, y downwards; draw() scales them to the size
// asked for.
constexpr qreal kGrid = 16.0;
constexpr qreal kStroke = 1.4; // in grid units
constexpr qreal kPixelRatio = 2.0;

// An outline without colour or width: each moveTo starts a separate stroke, and draw() sets no
// brush, so nothing is filled.
QPainterPath path(Symbol symbol)
{
    QPainterPath p;
    switch (symbol) {
    case Symbol::trash:
        p.moveTo(2.5, 4);   // lid
        p.lineTo(13.5, 4);
        p.moveTo(6, 4);     // handle
        p.lineTo(6.5, 2);
        p.lineTo(9.5, 2);
        p.lineTo(10, 4);
        p.moveTo(4, 4);     // can
        p.lineTo(4.8, 14);
        p.lineTo(11.2, 14);
        p.lineTo(12, 4);
        p.moveTo(6.7, 6.5); // ribs
        p.lineTo(7, 11.5);
        p.moveTo(9.3, 6.5);
        p.lineTo(9, 11.5);
        break;
    case Symbol::pencil:
        p.moveTo(11, 2.5);
        p.lineTo(13.5, 5);
        p.lineTo(5.5, 13);
        p.lineTo(2.5, 13.5);
        p.lineTo(3, 10.5);
        // Draws the last edge, from (3, 10.5) back to (11, 2.5).
        p.closeSubpath();
        p.moveTo(9.2, 4.3);
        p.lineTo(11.7, 6.8);
        break;
    case Symbol::chevronRight:
        p.moveTo(6, 3);
        p.lineTo(11, 8);
        p.lineTo(6, 13);
        break;
    case Symbol::chevronDown:
        p.moveTo(3, 6);
        p.lineTo(8, 11);
        p.lineTo(13, 6);
        break;
    }
    return p;
}

QPixmap draw(Symbol symbol, const QColor& colour, int size)
{
    QPixmap pixmap(QSize(size, size) * kPixelRatio);
    // Set before the painter opens, so that it works in logical units: size 16 gives 32 by 32
    // pixels, still addressed as 0 to 16.
    pixmap.setDevicePixelRatio(kPixelRatio);
    // A new pixmap's pixels are undefined until filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen scales too: at size 32 a stroke of 1.4 units is 2.8 logical pixels wide.
    painter.scale(size / kGrid, size / kGrid);
    const qreal weight = symbol == Symbol::chevronDown || symbol == Symbol::chevronRight ? kStroke * 1.3 : kStroke;
    painter.setPen(QPen(colour, weight, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path(symbol));
    return pixmap;
}

} // namespace

// The colours are painted into the pixmaps, so a change of colour needs a new icon.
QIcon icon(Symbol symbol, const QColor& colour, const QColor& disabledColour, int size)
{
    QIcon result;
    result.addPixmap(draw(symbol, colour, size), QIcon::Normal);
    // Without this one, Qt would derive the disabled look from the normal pixmap.
    result.addPixmap(draw(symbol, disabledColour, size), QIcon::Disabled);
    return result;
}

} // namespace TakePanelIcons

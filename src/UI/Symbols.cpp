// Drawing the small symbols.
#include "UI/Symbols.h"

#include "UI/TileFont.h"

#include <QPainter>
#include <QPainterPath>

namespace Symbols {

// The letter is laid out as a path, so it can be centred by its drawn bounds and, when filled, cut
// out of the disc to show what lies behind.
void letterCircle(QPainter& painter, const QRectF& box, const QString& letter, bool filled, const QColor& colour)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath glyph;
    glyph.addText(0, 0, TileFont::make(box.height() * 0.62, QFont::Bold), letter);
    glyph.translate(box.center() - glyph.boundingRect().center());
    if (filled) {
        QPainterPath disc;
        disc.addEllipse(box);
        painter.fillPath(disc.subtracted(glyph), colour);
    } else {
        painter.setPen(QPen(colour, 1.2));
        painter.setBrush(Qt::NoBrush);
        // Inset by half the 1.2 pen, so the ring's outer edge meets box without crossing it.
        painter.drawEllipse(box.adjusted(0.6, 0.6, -0.6, -0.6));
        painter.fillPath(glyph, colour);
    }
    painter.restore();
}

} // namespace Symbols

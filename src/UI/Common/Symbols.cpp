// Drawing the small symbols.
#include "UI/Common/Symbols.h"

#include "UI/Common/TileFont.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>
#include <numbers>

namespace Symbols {

// Paints small vector symbols onto a caller's painter, scaled from the box they are given. Letters
// are taken from TileFont as outline paths rather than drawn as text, so they can be centred by
// their real bounds, cut out of a disc or joined together. Both public functions save the painter
// first and restore it last, so the caller's pen, brush and hints survive.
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
        painter.drawEllipse(box.adjusted(0.6, 0.6, -0.6, -0.6));
        painter.fillPath(glyph, colour);
    }
    painter.restore();
}

namespace {

// A gear's outline: teeth as trapezoids round a ring, the hole in the middle left open.
QPainterPath gearOutline(const QRectF& box)
{
    constexpr int kTeeth = 8;
    const QPointF c = box.center();
    const qreal outer = box.width() * 0.5;
    const qreal inner = outer * 0.74;
    QPolygonF polygon;
    for (int i = 0; i < kTeeth; ++i) {
        // Eight teeth give a step of 45 degrees: a tooth reaches 14.4 degrees to either side of
        // its middle at the root and 7.65 at the tip.
        const double step = 2 * std::numbers::pi / kTeeth;
        const double a = i * step;
        // Root, tip, tip, root: the tooth's top is narrower than its base.
        const double angles[] = {a - 0.32 * step, a - 0.17 * step, a + 0.17 * step, a + 0.32 * step};
        const qreal radii[] = {inner, outer, outer, inner};
        for (int k = 0; k < 4; ++k) {
            polygon << c + QPointF(radii[k] * std::cos(angles[k]), radii[k] * std::sin(angles[k]));
        }
    }
    // The first point is repeated because a polygon added to a path is not closed by itself; the
    // stroke would miss its last edge.
    polygon << polygon.first();
    QPainterPath path;
    path.addPolygon(polygon);
    return path;
}

} // namespace

void tabSymbol(QPainter& painter, const QRectF& box, TabSymbol symbol, const QColor& colour)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = box.width();
    // The stroke grows with the box but stays at least one pixel: a 16-pixel box gives 1.36, a
    // 10-pixel box 1.
    const qreal line = std::max(1.0, s * 0.085);
    const QPen pen(colour, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // Half a stroke is taken off at the edges so that outlines drawn on this rectangle stay within
    // box.
    const QRectF inside = box.adjusted(line / 2, line / 2, -line / 2, -line / 2);
    // Outlines, but for the record circle's dot and the letters.
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (symbol) {
    case TabSymbol::gear: {
        painter.drawPath(gearOutline(inside));
        const qreal hole = s * 0.17;
        painter.drawEllipse(box.center(), hole, hole);
        break;
    }
    case TabSymbol::recordCircle: {
        painter.drawEllipse(inside);
        // Without a pen the dot's radius is exactly 0.24 of the width.
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        const qreal dot = s * 0.24;
        painter.drawEllipse(box.center(), dot, dot);
        break;
    }
    case TabSymbol::videoCamera: {
        const QRectF body(inside.left(), box.top() + s * 0.24, s * 0.64, s * 0.52);
        painter.drawRoundedRect(body, s * 0.1, s * 0.1);
        // The lens hood: a wedge opening to the right.
        QPolygonF hood;
        // The hood starts 0.6 of a stroke beyond the body's edge, so the two outlines touch
        // without merging.
        hood << QPointF(body.right() + line * 0.6, box.center().y() - s * 0.06)
             << QPointF(inside.right(), body.top() + s * 0.04) << QPointF(inside.right(), body.bottom() - s * 0.04)
             << QPointF(body.right() + line * 0.6, box.center().y() + s * 0.06);
        painter.drawPolygon(hood);
        break;
    }
    case TabSymbol::textFormat: {
        // A capital A and a small a standing on one baseline.
        QPainterPath big;
        big.addText(0, 0, TileFont::make(s * 0.9, QFont::DemiBold), QStringLiteral("A"));
        QPainterPath small;
        small.addText(0, 0, TileFont::make(s * 0.62, QFont::DemiBold), QStringLiteral("a"));
        const qreal baseline = box.top() + s * 0.82;
        const qreal gap = s * 0.02;
        const qreal width = big.boundingRect().width() + gap + small.boundingRect().width();
        const qreal left = box.center().x() - width / 2;
        // Both glyphs were built with their baseline at 0, so one vertical shift puts them on the
        // same line. Subtracting the bounds' left edge removes the side bearing, which keeps the
        // pair centred.
        big.translate(left - big.boundingRect().left(), baseline);
        small.translate(left + big.boundingRect().width() + gap - small.boundingRect().left(), baseline);
        painter.fillPath(big.united(small), colour);
        break;
    }
    }
    painter.restore();
}

} // namespace Symbols

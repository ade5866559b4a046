// The tab outline as a path.
#include "UI/Multiview/StripTabShape.h"

#include <algorithm>

// With a width of 100 and a curve of 26, the trailing top edge ends at 74 and the cubic runs to
// 100 with control points at 88.3 and 85.7.
QPainterPath StripTabShape::path(const QRectF& rect) const
{
    const qreal minX = rect.left(), maxX = rect.right(), minY = rect.top(), maxY = rect.bottom();
    // A rect narrower than the curve becomes all curve, and the top edge shrinks to nothing.
    const qreal c = std::min(rect.width(), curve);
    QPainterPath p;
    if (curveOn == Side::trailing) {
        if (outlineOnly) {
            p.moveTo(minX, minY);
        } else {
            p.moveTo(minX, maxY);
            p.lineTo(minX, minY);
        }
        p.lineTo(maxX - c, minY);
        p.cubicTo(maxX - 0.45 * c, minY, maxX - 0.55 * c, maxY, maxX, maxY);
        if (!outlineOnly) {
            p.closeSubpath();
        }
    } else {
        // The mirror image, drawn from the bottom up.
        if (outlineOnly) {
            p.moveTo(minX, maxY);
        } else {
            p.moveTo(maxX, maxY);
            p.lineTo(minX, maxY);
        }
        p.cubicTo(minX + 0.55 * c, maxY, minX + 0.45 * c, minY, minX + c, minY);
        p.lineTo(maxX, minY);
        if (!outlineOnly) {
            p.closeSubpath();
        }
    }
    return p;
}

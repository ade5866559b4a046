// Small symbols the camera area draws itself: a letter in a circle ("a.circle", "t.circle" and their
// filled forms).
#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace Symbols {

// A ring with the letter, or (filled) a disc with the letter cut out, in box.
void letterCircle(QPainter& painter, const QRectF& box, const QString& letter, bool filled, const QColor& colour);

} // namespace Symbols

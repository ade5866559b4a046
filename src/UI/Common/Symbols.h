// Small symbols the application draws itself: a letter in a circle ("a.circle", "t.circle" and their
// filled forms) and the settings window's tab symbols.
#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace Symbols {

// A ring with the letter, or (filled) a disc with the letter cut out, in box.
void letterCircle(QPainter& painter, const QRectF& box, const QString& letter, bool filled, const QColor& colour);

// The settings tabs' symbols: a gear, a record circle (a ring round a dot), a video camera and "Aa".
enum class TabSymbol { gear, recordCircle, videoCamera, textFormat };
void tabSymbol(QPainter& painter, const QRectF& box, TabSymbol symbol, const QColor& colour);

} // namespace Symbols

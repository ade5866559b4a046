// The application's few colours and its text-weight rule, for the light and the dark scheme, and the look
// of the on/off chips of the record bar and the tiles.
#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>

class QPainter;

enum class ColorScheme { light, dark };

namespace Theme {

// The scheme the application is drawn in now: dark when the application palette's window colour is dark.
// Views paint with the colours below at paint time, so a change of appearance needs no rebuild.
ColorScheme scheme();

// Background of the record bar, its round REC/STBY button and the quick-naming card.
QColor bar(ColorScheme scheme = Theme::scheme());
// The accent: the auto-record chip, the tiles' trigger pill, the quick-naming value chips.
QColor blue();
// Texts, icons, strokes and light fills: black (light) or white (dark) at the given opacity.
QColor ink(double opacity, ColorScheme scheme = Theme::scheme());
// The weight to draw a text designed at weight with in scheme: regular in light; in dark, black and heavy
// become semibold, bold and semibold become medium, the rest stay.
QFont::Weight weight(QFont::Weight weight, ColorScheme scheme = Theme::scheme());

// A rounded plate: rect filled with fill and outlined by a 1-pixel stroke drawn inside it (a transparent
// colour draws nothing). Every painted chip, field and card of the windows is one.
void paintPlate(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill,
                const QColor& stroke = Qt::transparent);

} // namespace Theme

// The look of an on/off chip: on, the tint as text, the tint at 0.12 as fill and a 1-pixel stroke of the
// tint at 0.6; off, the off-text colour, no fill and a 1-pixel stroke of the off-stroke colour.
struct ChipStyle {
    QColor text;
    QColor fill; // transparent when off
    QColor stroke;
    qreal radius = 5;

    static ChipStyle make(bool on, const QColor& tint, const QColor& offText, const QColor& offStroke, qreal radius);
    // Fills and strokes the rounded rectangle (the stroke inside rect); the caller draws the label in text.
    void paintFrame(QPainter& painter, const QRectF& rect) const;
};

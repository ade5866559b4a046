// The application's colours and weight rule.
#include "UI/Common/Theme.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <algorithm>

namespace Theme {

// Chooses colours and font weights for the light or the dark scheme and paints the rounded plate
// that chips are framed with. The scheme is read from the application palette at the time of the
// call and nothing is cached, so a repaint picks up a changed palette. Without a QGuiApplication
// there is no palette to ask, and light is assumed.
ColorScheme scheme()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return ColorScheme::light;
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128 ? ColorScheme::dark
                                                                                : ColorScheme::light;
}

QColor bar(ColorScheme scheme)
{
    // Grey levels 0.93 and 0.13.
    return scheme == ColorScheme::dark ? QColor::fromRgbF(0.13f, 0.13f, 0.13f) : QColor::fromRgbF(0.93f, 0.93f, 0.93f);
}

QColor blue()
{
    return QColor::fromRgbF(0.24f, 0.58f, 0.98f);
}

QColor ink(double opacity, ColorScheme scheme)
{
    QColor c = scheme == ColorScheme::dark ? QColor(Qt::white) : QColor(Qt::black);
    // Opacity is clamped first, so 1.2 paints as 1 rather than reaching QColor out of range.
    c.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return c;
}

QFont::Weight weight(QFont::Weight weight, ColorScheme scheme)
{
    // In the light scheme the requested weight is ignored.
    if (scheme == ColorScheme::light)
        return QFont::Normal;
    switch (weight) {
    case QFont::Black:
    case QFont::ExtraBold:
        return QFont::DemiBold;
    case QFont::Bold:
    case QFont::DemiBold:
        return QFont::Medium;
    default:
        return weight;
    }
}

void paintPlate(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill, const QColor& stroke)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // A 1-pixel pen is centred on its path, so moving the path in by half a pixel keeps the stroke
    // inside rect.
    path.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(path, fill);
    if (stroke.alpha() > 0) {
        painter.setPen(QPen(stroke, 1));
        painter.drawPath(path);
    }
    painter.restore();
}

} // namespace Theme

ChipStyle ChipStyle::make(bool on, const QColor& tint, const QColor& offText, const QColor& offStroke, qreal radius)
{
    ChipStyle style;
    style.radius = radius;
    if (on) {
        style.text = tint;
        style.fill = tint;
        // This replaces the alpha the tint came with; it does not multiply it.
        style.fill.setAlphaF(0.12f);
        style.stroke = tint;
        style.stroke.setAlphaF(0.6f);
    } else {
        style.text = offText;
        style.fill = Qt::transparent;
        style.stroke = offStroke;
    }
    return style;
}

void ChipStyle::paintFrame(QPainter& painter, const QRectF& rect) const
{
    Theme::paintPlate(painter, rect, radius, fill, stroke);
}

// The outline of a tile strip's tab: full width along the bottom, shorter along the top by the curve, the
// curved side an S-shaped cubic that leaves and meets the edges horizontally.
#pragma once

#include <QPainterPath>
#include <QRectF>

struct StripTabShape {
    enum class Side { leading, trailing };

    static constexpr qreal kCurve = 26;

    Side curveOn = Side::trailing;
    qreal curve = kCurve;
    // false: the closed outline to fill; true: the open line along the top edge and the curved side only.
    bool outlineOnly = false;

    // The outline in rect (y grows downwards). c is the smaller of the width and the curve.
    QPainterPath path(const QRectF& rect) const;
};

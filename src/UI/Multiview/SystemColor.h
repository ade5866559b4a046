// The standard red, orange, yellow, green and blue the camera area's designs name without a value.
#pragma once

#include <QColor>

namespace SystemColor {

inline QColor red(qreal opacity = 1) { return QColor::fromRgbF(1.0f, 0.231f, 0.188f, float(opacity)); }
inline QColor orange(qreal opacity = 1) { return QColor::fromRgbF(1.0f, 0.584f, 0.0f, float(opacity)); }
inline QColor yellow(qreal opacity = 1) { return QColor::fromRgbF(1.0f, 0.8f, 0.0f, float(opacity)); }
inline QColor green(qreal opacity = 1) { return QColor::fromRgbF(0.204f, 0.78f, 0.349f, float(opacity)); }
inline QColor blue(qreal opacity = 1) { return QColor::fromRgbF(0.0f, 0.478f, 1.0f, float(opacity)); }
inline QColor white(qreal opacity = 1) { return QColor::fromRgbF(1, 1, 1, float(opacity)); }
inline QColor black(qreal opacity = 1) { return QColor::fromRgbF(0, 0, 0, float(opacity)); }

} // namespace SystemColor

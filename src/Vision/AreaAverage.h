// The average colour of a rectangle of a UYVY frame, for telling coloured display text from white.
#pragma once

#include "Platform/PixelBuffer.h"

#include <QRect>

#include <optional>

struct RgbAverage {
    float r = 0, g = 0, b = 0; // 0 to 1
};

// Average RGB over rect (pixels, origin at the bottom-left of the picture, as recognisers report boxes),
// clamped to the picture. None when nothing of the rectangle lies inside the picture. Any thread.
std::optional<RgbAverage> areaAverage(const PixelBuffer& frame, const QRect& rectFromBottomLeft);

// Area average over a UYVY frame: sums Y, Cb and Cr over the rectangle, then converts the mean to RGB.
#include "Vision/AreaAverage.h"

#include <algorithm>

std::optional<RgbAverage> areaAverage(const PixelBuffer& frame, const QRect& rect)
{
    // Recogniser boxes may reach outside the picture: clamp first.
    const int left = std::max(0, rect.left());
    const int right = std::min(frame.width(), rect.left() + rect.width());
    const int bottomUp = std::max(0, rect.top());
    const int topUp = std::min(frame.height(), rect.top() + rect.height());
    if (right <= left || topUp <= bottomUp) {
        return std::nullopt;
    }
    uint64_t sumY = 0, sumCb = 0, sumCr = 0, count = 0;
    for (int up = bottomUp; up < topUp; ++up) {
        const uint8_t* line = frame.row(frame.height() - 1 - up); // rows are stored top-down
        for (int x = left; x < right; ++x) {
            const uint8_t* pair = line + size_t(x / 2) * 4;
            sumY += pair[1 + 2 * (x & 1)];
            sumCb += pair[0];
            sumCr += pair[2];
            ++count;
        }
    }
    const double y = 1.164 * (double(sumY) / count - 16.0);
    const double cb = double(sumCb) / count - 128.0;
    const double cr = double(sumCr) / count - 128.0;
    auto unit = [](double v) { return float(std::clamp(v / 255.0, 0.0, 1.0)); };
    return RgbAverage{unit(y + 1.793 * cr), unit(y - 0.213 * cb - 0.533 * cr), unit(y + 2.112 * cb)};
}

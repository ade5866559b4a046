// Grey-picture extraction and clean-ups for the Tesseract recogniser.
#include "Vision/TesseractImage.h"

#include <algorithm>

namespace {

inline uint8_t clampByte(int v) { return uint8_t(std::clamp(v, 0, 255)); }

// BT.709 video range to R, G, B, fixed point × 2^16 (as in ImageConversion); not clamped.
struct Rgb {
    int r, g, b;
};
inline Rgb toRgb(int y, int cb, int cr)
{
    const int u = cb - 128;
    const int v = cr - 128;
    const int luma = 76309 * (y - 16);
    return {(luma + 117489 * v + 32768) >> 16, (luma - 13954 * u - 34903 * v + 32768) >> 16,
            (luma + 138438 * u + 32768) >> 16};
}

inline uint8_t brightestRgb(int y, int cb, int cr)
{
    const Rgb c = toRgb(y, cb, cr);
    return clampByte(std::max({c.r, c.g, c.b}));
}

inline uint8_t rgbSpread(int y, int cb, int cr)
{
    const Rgb c = toRgb(y, cb, cr);
    return clampByte(std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}));
}

// Video-range luma stretched to full range, so thresholds mean the same for either plane.
inline uint8_t fullRangeLuma(int y) { return clampByte((76309 * (y - 16) + 32768) >> 16); }

} // namespace

GrayImage extractPlane(const PixelBuffer& frame, const QRect& regionTopLeft, int factor, GrayPlane plane)
{
    factor = std::max(1, factor);
    const QRect region = regionTopLeft.intersected(QRect(0, 0, frame.width(), frame.height()));
    const int outWidth = region.width() / factor;
    const int outHeight = region.height() / factor;
    if (outWidth <= 0 || outHeight <= 0) {
        return {};
    }
    GrayImage out(outWidth, outHeight);
    const int count = factor * factor;
    for (int oy = 0; oy < outHeight; ++oy) {
        uint8_t* dst = out.row(oy);
        for (int ox = 0; ox < outWidth; ++ox) {
            int sumY = 0, sumCb = 0, sumCr = 0;
            const int x0 = region.left() + ox * factor;
            for (int dy = 0; dy < factor; ++dy) {
                const uint8_t* line = frame.row(region.top() + oy * factor + dy);
                for (int dx = 0; dx < factor; ++dx) {
                    const int x = x0 + dx;
                    const uint8_t* pair = line + size_t(x / 2) * 4;
                    sumY += pair[1 + 2 * (x & 1)];
                    sumCb += pair[0];
                    sumCr += pair[2];
                }
            }
            const int y = (sumY + count / 2) / count;
            const int cb = (sumCb + count / 2) / count;
            const int cr = (sumCr + count / 2) / count;
            switch (plane) {
            case GrayPlane::Luma:
                dst[ox] = fullRangeLuma(y);
                break;
            case GrayPlane::BrightestRgb:
                dst[ox] = brightestRgb(y, cb, cr);
                break;
            case GrayPlane::Colourfulness:
                dst[ox] = rgbSpread(y, cb, cr);
                break;
            }
        }
    }
    return out;
}

GrayImage median3(const GrayImage& image)
{
    GrayImage out = image;
    for (int y = 1; y + 1 < image.height; ++y) {
        const uint8_t* above = image.row(y - 1);
        const uint8_t* here = image.row(y);
        const uint8_t* below = image.row(y + 1);
        uint8_t* dst = out.row(y);
        for (int x = 1; x + 1 < image.width; ++x) {
            uint8_t v[9] = {above[x - 1], above[x], above[x + 1], here[x - 1], here[x],
                            here[x + 1],  below[x - 1], below[x], below[x + 1]};
            std::nth_element(v, v + 4, v + 9);
            dst[x] = v[4];
        }
    }
    return out;
}

void thresholdBright(GrayImage& image, uint8_t level)
{
    for (uint8_t& p : image.pixels) {
        p = p >= level ? 0 : 255;
    }
}

void invert(GrayImage& image)
{
    for (uint8_t& p : image.pixels) {
        p = uint8_t(255 - p);
    }
}

GrayImage crop(const GrayImage& image, const QRect& rect)
{
    const QRect inside = rect.intersected(QRect(0, 0, image.width, image.height));
    if (inside.isEmpty()) {
        return {};
    }
    GrayImage out(inside.width(), inside.height());
    for (int y = 0; y < inside.height(); ++y) {
        std::copy_n(image.row(inside.top() + y) + inside.left(), inside.width(), out.row(y));
    }
    return out;
}

double darkFraction(const GrayImage& image)
{
    if (image.pixels.empty()) {
        return 0.0;
    }
    const auto dark = std::count_if(image.pixels.begin(), image.pixels.end(), [](uint8_t p) { return p < 128; });
    return double(dark) / double(image.pixels.size());
}

namespace {

// A character is a few strokes: it covers between these shares of its box (a filled shape covers more,
// a thin line less).
constexpr double kMinGlyphFill = 0.12;
constexpr double kMaxGlyphFill = 0.82;
// Writing is near black on its copy (dark ink, or light writing inverted), and the background round
// it is this much brighter on average; the shapes of a busy picture are neither.
constexpr int kMaxGlyphInk = 60;
constexpr int kMinGlyphContrast = 80;
// The ring round the box that must be background: this share of the box's height.
constexpr double kGlyphRing = 0.3;

// The mean of the pixels in outer but not in inner, both clamped to the image.
int ringMean(const GrayImage& image, const QRect& inner, const QRect& outer)
{
    const QRect area = outer.intersected(QRect(0, 0, image.width, image.height));
    long sum = 0;
    long count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const uint8_t* line = image.row(y);
        for (int x = area.left(); x <= area.right(); ++x) {
            if (!inner.contains(x, y)) {
                sum += line[x];
                ++count;
            }
        }
    }
    return count > 0 ? int(sum / count) : 0;
}

} // namespace

std::vector<QRect> findGlyphBlobs(const GrayImage& image, uint8_t level, int minHeight, int maxHeight,
                                  size_t maxBlobs)
{
    // A blob whose extent passes this is a region, not a character: stop following it early.
    const int maxWidth = maxHeight * 3 / 2;
    std::vector<uint8_t> seen(image.pixels.size(), 0);
    std::vector<int> stack;
    std::vector<QRect> blobs;
    for (int y0 = 0; y0 < image.height; ++y0) {
        for (int x0 = 0; x0 < image.width; ++x0) {
            const size_t start = size_t(y0) * size_t(image.width) + size_t(x0);
            if (seen[start] || image.pixels[start] >= level) {
                continue;
            }
            int left = x0, right = x0, top = y0, bottom = y0;
            long inkSum = 0;
            long inkCount = 0;
            seen[start] = 1;
            stack.assign(1, int(start));
            while (!stack.empty()) {
                const int at = stack.back();
                stack.pop_back();
                const int x = at % image.width;
                const int y = at / image.width;
                inkSum += image.pixels[size_t(at)];
                ++inkCount;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                const int neighbours[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
                for (const auto& n : neighbours) {
                    if (n[0] < 0 || n[1] < 0 || n[0] >= image.width || n[1] >= image.height) {
                        continue;
                    }
                    const size_t i = size_t(n[1]) * size_t(image.width) + size_t(n[0]);
                    if (!seen[i] && image.pixels[i] < level) {
                        seen[i] = 1;
                        stack.push_back(int(i));
                    }
                }
            }
            const int w = right - left + 1;
            const int h = bottom - top + 1;
            if (h < minHeight || h > maxHeight || w > maxWidth || w * 8 < h) {
                continue;
            }
            const double fill = double(inkCount) / (double(w) * double(h));
            const int ink = int(inkSum / inkCount);
            if (fill < kMinGlyphFill || fill > kMaxGlyphFill || ink > kMaxGlyphInk) {
                continue;
            }
            const QRect box(left, top, w, h);
            const int ring = std::max(2, int(h * kGlyphRing));
            if (ringMean(image, box, box.adjusted(-ring, -ring, ring, ring)) - ink >= kMinGlyphContrast) {
                blobs.push_back(box);
            }
        }
    }
    // The biggest first: values and camera letters are the largest writing where they stand.
    std::stable_sort(blobs.begin(), blobs.end(), [](const QRect& a, const QRect& b) { return a.height() > b.height(); });
    if (blobs.size() > maxBlobs) {
        blobs.resize(maxBlobs);
    }
    return blobs;
}

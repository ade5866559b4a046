// Grey-picture extraction and clean-ups for the Tesseract recogniser.
#include "Platform/TesseractImage.h"

#include <algorithm>

namespace {

inline uint8_t clampByte(int v) { return uint8_t(std::clamp(v, 0, 255)); }

// BT.709 video range to the largest of R, G, B, fixed point × 2^16 (as in ImageConversion).
inline uint8_t brightestRgb(int y, int cb, int cr)
{
    const int u = cb - 128;
    const int v = cr - 128;
    // 76309 / 65536 is about 255 / 219, which stretches 16..235 to 0..255. The 32768 added before
    // each shift is half a unit, for rounding.
    const int luma = 76309 * (y - 16);
    const int r = (luma + 117489 * v + 32768) >> 16;
    const int g = (luma - 13954 * u - 34903 * v + 32768) >> 16;
    const int b = (luma + 138438 * u + 32768) >> 16;
    // Saturated colours keep their brightness this way: Y 41, Cb 240, Cr 110 gives a blue of 266,
    // clamped to 255, where luma alone gives 29.
    return clampByte(std::max({r, g, b}));
}

// Video-range luma stretched to full range, so thresholds mean the same for either plane.
inline uint8_t fullRangeLuma(int y) { return clampByte((76309 * (y - 16) + 32768) >> 16); }

} // namespace

// Averages each factor × factor block of the clipped region into one grey pixel. Columns and rows
// that don't fill a block are dropped: 101 pixels at factor 2 give 50.
GrayImage extractPlane(const PixelBuffer& frame, const QRect& regionTopLeft, int factor, GrayPlane plane)
{
    factor = std::max(1, factor);
    const QRect region = regionTopLeft.intersected(QRect(0, 0, frame.width(), frame.height()));
    const int outWidth = region.width() / factor;
    const int outHeight = region.height() / factor;
    // A region outside the frame or smaller than one block gives an empty image.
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
                    // Four bytes hold two pixels as Cb, Y, Cr, Y. Pixel 5 uses the group at byte 8
                    // and its luma at byte 11; x counts from the frame's edge, so an odd region
                    // start still finds its own chroma.
                    const uint8_t* pair = line + size_t(x / 2) * 4;
                    sumY += pair[1 + 2 * (x & 1)];
                    sumCb += pair[0];
                    sumCr += pair[2];
                }
            }
            // Adding half the count rounds to nearest: a sum of 402 over 4 pixels gives 101, not
            // 100.
            const int y = (sumY + count / 2) / count;
            dst[ox] = plane == GrayPlane::Luma
                          ? fullRangeLuma(y)
                          : brightestRgb(y, (sumCb + count / 2) / count, (sumCr + count / 2) / count);
        }
    }
    return out;
}

GrayImage median3(const GrayImage& image)
{
    // The copy leaves border pixels as they were. Reading from image and writing to out keeps
    // filtered pixels from feeding their neighbours.
    GrayImage out = image;
    for (int y = 1; y + 1 < image.height; ++y) {
        const uint8_t* above = image.row(y - 1);
        const uint8_t* here = image.row(y);
        const uint8_t* below = image.row(y + 1);
        uint8_t* dst = out.row(y);
        for (int x = 1; x + 1 < image.width; ++x) {
            uint8_t v[9] = {above[x - 1], above[x], above[x + 1], here[x - 1], here[x],
                            here[x + 1],  below[x - 1], below[x], below[x + 1]};
            // Only the middle of the nine needs its sorted place, so a lone 255 among eight zeros
            // becomes 0.
            std::nth_element(v, v + 4, v + 9);
            dst[x] = v[4];
        }
    }
    return out;
}

void thresholdBright(GrayImage& image, uint8_t level)
{
    for (uint8_t& p : image.pixels) {
        // Also inverts: pixels at level or above turn black, the rest white.
        p = p >= level ? 0 : 255;
    }
}

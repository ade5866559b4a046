// The UYVY → 10-bit planar conversion against a sample-by-sample reading of the UYVY bytes.
#include "Media/UyvyToPlanar.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Holds the three destination planes of one conversion. out points into the vectors, so they must
// be declared before it and must not be resized afterwards. A copy's out would still point at the
// original's samples.
struct Planes {
    // Vector sizes count 16-bit samples while the strides in out count bytes, hence the factor 2:
    // width 50 gives a luma stride of 100.
    Planes(int width, int height, int chromaWidth)
        : y(size_t(width) * height), cb(size_t(chromaWidth) * height), cr(size_t(chromaWidth) * height),
          out{y.data(), cb.data(), cr.data(), ptrdiff_t(width) * 2, ptrdiff_t(chromaWidth) * 2, ptrdiff_t(chromaWidth) * 2}
    {
    }
    std::vector<uint16_t> y, cb, cr;
    Planar10 out;
};

PixelBufferRef randomFrame(int width, int height)
{
    PixelBufferRef frame = PixelBufferRef::makeStandalone(width, height);
    uint32_t state = 7;
    for (int r = 0; r < height; ++r) {
        for (size_t i = 0; i < frame->bytesPerRow(); ++i) {
            // The fixed seed repeats the same bytes on every run. The top byte is taken because
            // the low bits of such a generator repeat after short cycles.
            state = state * 1664525u + 1013904223u;
            frame->row(r)[i] = uint8_t(state >> 24);
        }
    }
    return frame;
}

} // namespace

TEST(UyvyToPlanarTest, WidensEverySampleToTenBitsInItsPlane)
{
    // Widths cover whole 16-pixel steps, a scalar tail and an odd last pixel.
    for (int width : {64, 50, 51, 2}) {
        SCOPED_TRACE(width);
        constexpr int kHeight = 3;
        const PixelBufferRef frame = randomFrame(width, kHeight);
        // Rounds up so that an odd last pixel keeps its own chroma sample: width 51 gives 26.
        const int chroma422 = (width + 1) / 2;
        Planes p422(width, kHeight, chroma422);
        Planes p444(width, kHeight, width);
        uyvyToYuv422p10(*frame, p422.out);
        uyvyToYuv444p10(*frame, p444.out);
        for (int r = 0; r < kHeight; ++r) {
            const uint8_t* src = frame->row(r);
            for (int x = 0; x < width; ++x) {
                const int pair = x / 2;
                // Luma sits at the odd bytes: x = 3 is in pair 1 and reads byte 4 + 1 + 2 = 7.
                // Widening multiplies by 4, so 255 becomes 1020, not 1023.
                const uint16_t y = uint16_t(src[4 * pair + 1 + 2 * (x % 2)] * 4);
                const uint16_t cb = uint16_t(src[4 * pair] * 4);
                const uint16_t cr = uint16_t(src[4 * pair + 2] * 4);
                ASSERT_EQ(p422.y[size_t(r) * width + x], y) << "x " << x;
                ASSERT_EQ(p444.y[size_t(r) * width + x], y) << "x " << x;
                // In 4:4:4 both pixels of a pair must carry the pair's chroma unchanged, with no
                // interpolation.
                ASSERT_EQ(p444.cb[size_t(r) * width + x], cb) << "x " << x;
                ASSERT_EQ(p444.cr[size_t(r) * width + x], cr) << "x " << x;
                ASSERT_EQ(p422.cb[size_t(r) * chroma422 + pair], cb) << "x " << x;
                ASSERT_EQ(p422.cr[size_t(r) * chroma422 + pair], cr) << "x " << x;
            }
        }
    }
}

// UYVY → 10-bit planar conversion; plain loops the compiler vectorises (about 4x cheaper than swscale here).
#include "Platform/UyvyToPlanar.h"

namespace {

// Shifting multiplies by four, so 16 becomes 64, 235 becomes 940 and 255 becomes 1020; the two low
// bits stay zero.
constexpr int kWidenShift = 2; // 8-bit to 10-bit video levels

// The stride counts bytes, not samples, so the step is taken on a byte pointer before casting
// back.
inline uint16_t* rowOf(uint16_t* plane, ptrdiff_t stride, int y)
{
    return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(plane) + stride * y);
}

} // namespace

// Four source bytes, in the order Cb, Y, Cr, Y, give two luma samples and one of each chroma.
// Chroma rows therefore need half the width, rounded up: 3 samples for a width of 5.
void uyvyToYuv422p10(const PixelBuffer& frame, const Planar10& out)
{
    const int width = frame.width();
    const int pairs = width / 2;
    for (int r = 0; r < frame.height(); ++r) {
        // __restrict promises that the source and the three planes don't overlap; overlapping
        // buffers would be undefined behaviour.
        const uint8_t* __restrict src = frame.row(r);
        uint16_t* __restrict y = rowOf(out.y, out.yStride, r);
        uint16_t* __restrict cb = rowOf(out.cb, out.cbStride, r);
        uint16_t* __restrict cr = rowOf(out.cr, out.crStride, r);
        for (int i = 0; i < pairs; ++i) {
            cb[i] = uint16_t(src[4 * i] << kWidenShift);
            y[2 * i] = uint16_t(src[4 * i + 1] << kWidenShift);
            cr[i] = uint16_t(src[4 * i + 2] << kWidenShift);
            y[2 * i + 1] = uint16_t(src[4 * i + 3] << kWidenShift);
        }
        // With width 5, pairs is 2: bytes 8 to 10 fill cb[2], y[4] and cr[2], and byte 11 is never
        // read.
        if (width % 2) { // an odd last pixel keeps its pair's chroma
            cb[pairs] = uint16_t(src[4 * pairs] << kWidenShift);
            y[width - 1] = uint16_t(src[4 * pairs + 1] << kWidenShift);
            cr[pairs] = uint16_t(src[4 * pairs + 2] << kWidenShift);
        }
    }
}

// Chroma is repeated for both pixels of a pair, not interpolated, so all three planes need a full
// width of samples per row.
void uyvyToYuv444p10(const PixelBuffer& frame, const Planar10& out)
{
    const int width = frame.width();
    const int pairs = width / 2;
    for (int r = 0; r < frame.height(); ++r) {
        const uint8_t* __restrict src = frame.row(r);
        uint16_t* __restrict y = rowOf(out.y, out.yStride, r);
        uint16_t* __restrict cb = rowOf(out.cb, out.cbStride, r);
        uint16_t* __restrict cr = rowOf(out.cr, out.crStride, r);
        for (int i = 0; i < pairs; ++i) {
            const uint16_t u = uint16_t(src[4 * i] << kWidenShift);
            const uint16_t v = uint16_t(src[4 * i + 2] << kWidenShift);
            cb[2 * i] = u;
            cb[2 * i + 1] = u;
            cr[2 * i] = v;
            cr[2 * i + 1] = v;
            y[2 * i] = uint16_t(src[4 * i + 1] << kWidenShift);
            y[2 * i + 1] = uint16_t(src[4 * i + 3] << kWidenShift);
        }
        // Chroma is indexed by pixel here: with width 5 it lands in cb[4] and cr[4], written once.
        if (width % 2) {
            cb[width - 1] = uint16_t(src[4 * pairs] << kWidenShift);
            y[width - 1] = uint16_t(src[4 * pairs + 1] << kWidenShift);
            cr[width - 1] = uint16_t(src[4 * pairs + 2] << kWidenShift);
        }
    }
}

// UYVY → 10-bit planar conversion with SSE2 (x86-64's baseline), 16 pixels a step; it runs on every
// recorded frame, where swscale's generic path costs several times as much.
#include "Media/UyvyToPlanar.h"

#include <emmintrin.h>

namespace {

constexpr int kWidenShift = 2; // 8-bit to 10-bit video levels

inline uint16_t* rowOf(uint16_t* plane, ptrdiff_t stride, int y)
{
    return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(plane) + stride * y);
}

constexpr int kPairsPerStep = 8; // 32 bytes of UYVY: 16 pixels

struct WidenedStep {
    __m128i y0, y1; // 16 luma samples
    __m128i cb, cr; // 8 of each
};

// Widens 8 pairs (32 bytes at src, unaligned) to 10-bit samples.
inline WidenedStep widenStep(const uint8_t* src)
{
    const __m128i lowByte = _mm_set1_epi16(0x00ff);
    const __m128i lowWord = _mm_set1_epi32(0x0000ffff);
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16));
    WidenedStep step;
    // As 16-bit lanes each UYVY byte pair is chroma | luma << 8.
    step.y0 = _mm_slli_epi16(_mm_srli_epi16(a, 8), kWidenShift);
    step.y1 = _mm_slli_epi16(_mm_srli_epi16(b, 8), kWidenShift);
    // The chroma words alternate Cb, Cr: as 32-bit lanes, Cb | Cr << 16. Values stay below 256, so the
    // signed pack never saturates.
    const __m128i ca = _mm_and_si128(a, lowByte);
    const __m128i cb = _mm_and_si128(b, lowByte);
    step.cb = _mm_slli_epi16(_mm_packs_epi32(_mm_and_si128(ca, lowWord), _mm_and_si128(cb, lowWord)), kWidenShift);
    step.cr = _mm_slli_epi16(_mm_packs_epi32(_mm_srli_epi32(ca, 16), _mm_srli_epi32(cb, 16)), kWidenShift);
    return step;
}

inline void store(uint16_t* at, __m128i value)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), value);
}

} // namespace

void uyvyToYuv422p10(const PixelBuffer& frame, const Planar10& out)
{
    const int width = frame.width();
    const int pairs = width / 2;
    const int vectorPairs = pairs / kPairsPerStep * kPairsPerStep;
    for (int r = 0; r < frame.height(); ++r) {
        const uint8_t* __restrict src = frame.row(r);
        uint16_t* __restrict y = rowOf(out.y, out.yStride, r);
        uint16_t* __restrict cb = rowOf(out.cb, out.cbStride, r);
        uint16_t* __restrict cr = rowOf(out.cr, out.crStride, r);
        for (int i = 0; i < vectorPairs; i += kPairsPerStep) {
            const WidenedStep step = widenStep(src + 4 * i);
            store(y + 2 * i, step.y0);
            store(y + 2 * i + 8, step.y1);
            store(cb + i, step.cb);
            store(cr + i, step.cr);
        }
        for (int i = vectorPairs; i < pairs; ++i) {
            cb[i] = uint16_t(src[4 * i] << kWidenShift);
            y[2 * i] = uint16_t(src[4 * i + 1] << kWidenShift);
            cr[i] = uint16_t(src[4 * i + 2] << kWidenShift);
            y[2 * i + 1] = uint16_t(src[4 * i + 3] << kWidenShift);
        }
        if (width % 2) { // an odd last pixel keeps its pair's chroma
            cb[pairs] = uint16_t(src[4 * pairs] << kWidenShift);
            y[width - 1] = uint16_t(src[4 * pairs + 1] << kWidenShift);
            cr[pairs] = uint16_t(src[4 * pairs + 2] << kWidenShift);
        }
    }
}

void uyvyToYuv444p10(const PixelBuffer& frame, const Planar10& out)
{
    const int width = frame.width();
    const int pairs = width / 2;
    const int vectorPairs = pairs / kPairsPerStep * kPairsPerStep;
    for (int r = 0; r < frame.height(); ++r) {
        const uint8_t* __restrict src = frame.row(r);
        uint16_t* __restrict y = rowOf(out.y, out.yStride, r);
        uint16_t* __restrict cb = rowOf(out.cb, out.cbStride, r);
        uint16_t* __restrict cr = rowOf(out.cr, out.crStride, r);
        for (int i = 0; i < vectorPairs; i += kPairsPerStep) {
            const WidenedStep step = widenStep(src + 4 * i);
            store(y + 2 * i, step.y0);
            store(y + 2 * i + 8, step.y1);
            store(cb + 2 * i, _mm_unpacklo_epi16(step.cb, step.cb));
            store(cb + 2 * i + 8, _mm_unpackhi_epi16(step.cb, step.cb));
            store(cr + 2 * i, _mm_unpacklo_epi16(step.cr, step.cr));
            store(cr + 2 * i + 8, _mm_unpackhi_epi16(step.cr, step.cr));
        }
        for (int i = vectorPairs; i < pairs; ++i) {
            const uint16_t u = uint16_t(src[4 * i] << kWidenShift);
            const uint16_t v = uint16_t(src[4 * i + 2] << kWidenShift);
            cb[2 * i] = u;
            cb[2 * i + 1] = u;
            cr[2 * i] = v;
            cr[2 * i + 1] = v;
            y[2 * i] = uint16_t(src[4 * i + 1] << kWidenShift);
            y[2 * i + 1] = uint16_t(src[4 * i + 3] << kWidenShift);
        }
        if (width % 2) {
            cb[width - 1] = uint16_t(src[4 * pairs] << kWidenShift);
            y[width - 1] = uint16_t(src[4 * pairs + 1] << kWidenShift);
            cr[width - 1] = uint16_t(src[4 * pairs + 2] << kWidenShift);
        }
    }
}

// SSE4.1 and AVX2 forward transforms with quantisation: the same arithmetic as the plain path, eight (or
// four) coefficients at a time. Compiled for those instruction sets function by function; called only
// after the processor was checked.
#include "Media/ProResDct.h"

#include <immintrin.h>

namespace {

// The basis with each value repeated across a register, so that every multiply takes it from memory.
struct alignas(32) Broadcast {
    // Eight equal floats fill 32 bytes, so the struct's alignment suits an aligned AVX load of
    // each group; the SSE path loads the first four.
    float values[8][8][8]; // [frequency][position][lane]
    Broadcast()
    {
        for (int u = 0; u < 8; ++u) {
            for (int x = 0; x < 8; ++x) {
                for (int lane = 0; lane < 8; ++lane) {
                    values[u][x][lane] = kDctBasis[u][x];
                }
            }
        }
    }
};

// kDctBasis is filled during the start-up of another source file, and the order between files is
// not fixed. Building on the first call avoids reading it too early, provided no transform runs
// before start-up is over. Threads arriving together wait for one of them to build it.
const Broadcast& broadcastBasis()
{
    static const Broadcast basis; // built once, after kDctBasis
    return basis;
}

// Interleaves pairs of rows, joins the pairs into fours, then joins 128-bit halves. The first two
// rounds stay within each half, so s0 holds column 0 of rows 0-3 in its low half and column 4 in
// its high half; s4 holds the same for rows 4-7.
__attribute__((target("avx2,fma"))) inline void transpose8(__m256 r[8])
{
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]);
    const __m256 t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]);
    const __m256 t3 = _mm256_unpackhi_ps(r[2], r[3]);
    const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]);
    const __m256 t5 = _mm256_unpackhi_ps(r[4], r[5]);
    const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]);
    const __m256 t7 = _mm256_unpackhi_ps(r[6], r[7]);
    const __m256 s0 = _mm256_shuffle_ps(t0, t2, 0x44);
    const __m256 s1 = _mm256_shuffle_ps(t0, t2, 0xEE);
    const __m256 s2 = _mm256_shuffle_ps(t1, t3, 0x44);
    const __m256 s3 = _mm256_shuffle_ps(t1, t3, 0xEE);
    const __m256 s4 = _mm256_shuffle_ps(t4, t6, 0x44);
    const __m256 s5 = _mm256_shuffle_ps(t4, t6, 0xEE);
    const __m256 s6 = _mm256_shuffle_ps(t5, t7, 0x44);
    const __m256 s7 = _mm256_shuffle_ps(t5, t7, 0xEE);
    // 0x20 joins the two low halves, giving columns 0-3; 0x31 below joins the high halves for
    // columns 4-7.
    r[0] = _mm256_permute2f128_ps(s0, s4, 0x20);
    r[1] = _mm256_permute2f128_ps(s1, s5, 0x20);
    r[2] = _mm256_permute2f128_ps(s2, s6, 0x20);
    r[3] = _mm256_permute2f128_ps(s3, s7, 0x20);
    r[4] = _mm256_permute2f128_ps(s0, s4, 0x31);
    r[5] = _mm256_permute2f128_ps(s1, s5, 0x31);
    r[6] = _mm256_permute2f128_ps(s2, s6, 0x31);
    r[7] = _mm256_permute2f128_ps(s3, s7, 0x31);
}

// out[u] = Σ in[k] × basis[u][k], eight lanes at once. The eight sums grow side by side, so that no
// sum waits for its own last multiply-add.
__attribute__((target("avx2,fma"))) inline void pass8(const __m256 in[8], __m256 out[8], const Broadcast& basis)
{
#pragma GCC unroll 8
    for (int u = 0; u < 8; ++u) {
        // The first product starts each sum, so out needs no clearing. in and out must be
        // different arrays, since in is still read after out is written.
        out[u] = _mm256_mul_ps(in[0], _mm256_load_ps(basis.values[u][0]));
    }
#pragma GCC unroll 8
    for (int k = 1; k < 8; ++k) {
#pragma GCC unroll 8
        for (int u = 0; u < 8; ++u) {
            out[u] = _mm256_fmadd_ps(in[k], _mm256_load_ps(basis.values[u][k]), out[u]);
        }
    }
}

__attribute__((target("avx2,fma"))) inline __m256i quantise8(__m256 coefficients, const float* scale, const float* bias)
{
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 scaled = _mm256_mul_ps(coefficients, _mm256_load_ps(scale));
    const __m256 magnitude = _mm256_add_ps(_mm256_and_ps(scaled, absMask), _mm256_load_ps(bias));
    // The float's sign bit is also the integer's, so scaled can steer the sign directly: -2.7 with
    // bias 0.5 gives 3.2, is cut to 3 and becomes -3. A scaled value of +0.0 has all bits clear
    // and gives 0.
    return _mm256_sign_epi32(_mm256_cvttps_epi32(magnitude), _mm256_castps_si256(scaled));
}

// The same transpose for rows split over two registers.
inline void transpose8(__m128 lo[8], __m128 hi[8])
{
    // Four 4×4 transposes: the off-diagonal quarters swap places.
    __m128 a0 = lo[0], a1 = lo[1], a2 = lo[2], a3 = lo[3]; // rows 0-3, columns 0-3
    __m128 b0 = hi[0], b1 = hi[1], b2 = hi[2], b3 = hi[3]; // rows 0-3, columns 4-7
    __m128 c0 = lo[4], c1 = lo[5], c2 = lo[6], c3 = lo[7]; // rows 4-7, columns 0-3
    __m128 d0 = hi[4], d1 = hi[5], d2 = hi[6], d3 = hi[7]; // rows 4-7, columns 4-7
    _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
    _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    _MM_TRANSPOSE4_PS(d0, d1, d2, d3);
    lo[0] = a0, lo[1] = a1, lo[2] = a2, lo[3] = a3;
    // The lower left quarter moves to the upper right here, and the reverse follows below; the
    // copies taken above keep either from being overwritten before it is read.
    hi[0] = c0, hi[1] = c1, hi[2] = c2, hi[3] = c3;
    lo[4] = b0, lo[5] = b1, lo[6] = b2, lo[7] = b3;
    hi[4] = d0, hi[5] = d1, hi[6] = d2, hi[7] = d3;
}

// The counterpart of pass8 for split rows: both halves take the same factor. Multiply and add are
// separate steps, as SSE4.1 has no fused form.
inline void pass4(const __m128 lo[8], const __m128 hi[8], __m128 outLo[8], __m128 outHi[8], const Broadcast& basis)
{
#pragma GCC unroll 8
    for (int u = 0; u < 8; ++u) {
        const __m128 c = _mm_load_ps(basis.values[u][0]);
        outLo[u] = _mm_mul_ps(lo[0], c);
        outHi[u] = _mm_mul_ps(hi[0], c);
    }
#pragma GCC unroll 8
    for (int k = 1; k < 8; ++k) {
#pragma GCC unroll 8
        for (int u = 0; u < 8; ++u) {
            const __m128 c = _mm_load_ps(basis.values[u][k]);
            outLo[u] = _mm_add_ps(outLo[u], _mm_mul_ps(lo[k], c));
            outHi[u] = _mm_add_ps(outHi[u], _mm_mul_ps(hi[k], c));
        }
    }
}

__attribute__((target("sse4.1"))) inline __m128i quantise4(__m128 coefficients, const float* scale, const float* bias)
{
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 scaled = _mm_mul_ps(coefficients, _mm_load_ps(scale));
    const __m128 magnitude = _mm_add_ps(_mm_and_ps(scaled, absMask), _mm_load_ps(bias));
    return _mm_sign_epi32(_mm_cvttps_epi32(magnitude), _mm_castps_si128(scaled));
}

} // namespace

// pass8 combines whole rows, so its first call transforms down the columns; after the transpose
// the second transforms along the rows. The result has horizontal frequency as register index and
// vertical frequency as lane, which is already the order of levels, scale and bias, so no second
// transpose is needed.
__attribute__((target("avx2,fma"))) void proResTransformAvx2(const float* samples, int blockCount, const float* scale,
                                                             const float* bias, int16_t* levels)
{
    const Broadcast& basis = broadcastBasis();
    for (int b = 0; b < blockCount; ++b, samples += 64, levels += 64) {
        __m256 rows[8];
#pragma GCC unroll 8
        for (int y = 0; y < 8; ++y) {
            rows[y] = _mm256_load_ps(samples + y * 8);
        }
        __m256 vertical[8]; // [vertical frequency] across columns
        pass8(rows, vertical, basis);
        transpose8(vertical); // [column] across vertical frequencies
        __m256 out[8];        // [horizontal frequency] across vertical frequencies
        pass8(vertical, out, basis);
#pragma GCC unroll 4
        for (int v = 0; v < 8; v += 2) {
            const __m256i first = quantise8(out[v], scale + v * 8, bias + v * 8);
            const __m256i second = quantise8(out[v + 1], scale + v * 8 + 8, bias + v * 8 + 8);
            // packs works per 128-bit lane: put the quarters back in order.
            const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(first, second), 0xD8);
            // One aligned store writes sixteen levels, two horizontal frequencies; the packing has
            // clamped each to the 16-bit range.
            _mm256_store_si256(reinterpret_cast<__m256i*>(levels + v * 8), packed);
        }
    }
}

__attribute__((target("sse4.1"))) void proResTransformSse41(const float* samples, int blockCount, const float* scale,
                                                            const float* bias, int16_t* levels)
{
    const Broadcast& basis = broadcastBasis();
    for (int b = 0; b < blockCount; ++b, samples += 64, levels += 64) {
        __m128 lo[8], hi[8];
        for (int y = 0; y < 8; ++y) {
            lo[y] = _mm_load_ps(samples + y * 8);
            hi[y] = _mm_load_ps(samples + y * 8 + 4);
        }
        __m128 vLo[8], vHi[8];
        pass4(lo, hi, vLo, vHi, basis);
        transpose8(vLo, vHi);
        __m128 oLo[8], oHi[8];
        pass4(vLo, vHi, oLo, oHi, basis);
        for (int v = 0; v < 8; ++v) {
            const __m128i first = quantise4(oLo[v], scale + v * 8, bias + v * 8);
            const __m128i second = quantise4(oHi[v], scale + v * 8 + 4, bias + v * 8 + 4);
            // A 128-bit pack keeps first ahead of second, so nothing needs reordering here; it
            // clamps to 16 bits as well.
            _mm_store_si128(reinterpret_cast<__m128i*>(levels + v * 8), _mm_packs_epi32(first, second));
        }
    }
}

// The plain C++ forward transform and quantisation, and the choice of path by processor.
#include "Media/ProResDct.h"

#include <cmath>

namespace {

// Computes the DCT basis, transforms and quantises blocks with plain loops, and turns a kernel
// choice into a function. kBasis is filled by its constructor and then copied into kDctBasis,
// which the vector paths read in turn. A caller can pick a kernel with fastestProResKernel or test
// one with proResKernelAvailable, then fetch the function from proResTransform, which does not
// check the processor itself.
struct Basis {
    float values[8][8];
    Basis()
    {
        for (int u = 0; u < 8; ++u) {
            // The smaller factor at u = 0 gives that row unit length like the others; a flat block
            // of samples s ends as a single coefficient, 8 × s.
            const double norm = u == 0 ? std::sqrt(1.0 / 8.0) : std::sqrt(2.0 / 8.0);
            for (int x = 0; x < 8; ++x) {
                values[u][x] = float(norm * std::cos((2 * x + 1) * u * M_PI / 16.0));
            }
        }
    }
};
const Basis kBasis;

} // namespace

// Must stay below kBasis: objects in one source file are initialised in order, so the values are
// there to copy.
const float kDctBasis[8][8] = {
#define ROW(u) {kBasis.values[u][0], kBasis.values[u][1], kBasis.values[u][2], kBasis.values[u][3], \
                kBasis.values[u][4], kBasis.values[u][5], kBasis.values[u][6], kBasis.values[u][7]}
    ROW(0), ROW(1), ROW(2), ROW(3), ROW(4), ROW(5), ROW(6), ROW(7)
#undef ROW
};

void proResTransformPlain(const float* samples, int blockCount, const float* scale, const float* bias, int16_t* levels)
{
    for (int b = 0; b < blockCount; ++b, samples += 64, levels += 64) {
        float vertical[8][8]; // [vertical frequency][column]
        for (int u = 0; u < 8; ++u) {
            for (int x = 0; x < 8; ++x) {
                float sum = 0;
                for (int y = 0; y < 8; ++y) {
                    sum += kBasis.values[u][y] * samples[y * 8 + x];
                }
                vertical[u][x] = sum;
            }
        }
        for (int v = 0; v < 8; ++v) {
            for (int u = 0; u < 8; ++u) {
                float sum = 0;
                for (int x = 0; x < 8; ++x) {
                    sum += vertical[u][x] * kBasis.values[v][x];
                }
                const int at = v * 8 + u;
                // With sum × scale = -2.7 and bias 0.5 the magnitude is 3.2, cut to 3, and the
                // sign of sum makes the level -3.
                const float magnitude = std::fabs(sum * scale[at]) + bias[at];
                const int level = int(magnitude);
                levels[at] = int16_t(sum < 0 ? -level : level);
            }
        }
    }
}

bool proResKernelAvailable(ProResKernel kernel)
{
    switch (kernel) {
    case ProResKernel::Plain:
        return true;
    case ProResKernel::Sse41:
        return __builtin_cpu_supports("sse4.1");
    case ProResKernel::Avx2:
        // The AVX2 functions are compiled for FMA too, so both must be present.
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    }
    return false;
}

ProResKernel fastestProResKernel()
{
    if (proResKernelAvailable(ProResKernel::Avx2)) {
        return ProResKernel::Avx2;
    }
    if (proResKernelAvailable(ProResKernel::Sse41)) {
        return ProResKernel::Sse41;
    }
    return ProResKernel::Plain;
}

ProResTransform proResTransform(ProResKernel kernel)
{
    switch (kernel) {
    case ProResKernel::Avx2:
        return proResTransformAvx2;
    case ProResKernel::Sse41:
        return proResTransformSse41;
    case ProResKernel::Plain:
        break;
    }
    return proResTransformPlain;
}

const char* proResKernelName(ProResKernel kernel)
{
    switch (kernel) {
    case ProResKernel::Avx2:
        return "AVX2";
    case ProResKernel::Sse41:
        return "SSE4.1";
    case ProResKernel::Plain:
        break;
    }
    return "plain";
}

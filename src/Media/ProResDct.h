// The 8×8 forward transform and quantisation of ProRes blocks: a plain C++ path and SSE4.1 and AVX2 paths,
// picked at run time by what the processor offers.
#pragma once

#include <cstdint>

enum class ProResKernel { Plain, Sse41, Avx2 };

// Transforms blockCount blocks of 64 samples (row by row, centred on zero) and quantises each
// coefficient: level = sign × floor(|coefficient × scale| + bias). The levels come out transposed:
// index horizontal frequency × 8 + vertical frequency; scale and bias are given in that order too.
// The coefficient is the orthonormal DCT's. Any thread; the arrays need 32-byte alignment.
using ProResTransform = void (*)(const float* samples, int blockCount, const float* scale, const float* bias,
                                 int16_t* levels);

bool proResKernelAvailable(ProResKernel kernel);
// The fastest path this processor runs; Plain when it lacks SSE4.1.
ProResKernel fastestProResKernel();
ProResTransform proResTransform(ProResKernel kernel);
const char* proResKernelName(ProResKernel kernel);

// The orthonormal 8×8 DCT basis: kDctBasis[frequency][position].
extern const float kDctBasis[8][8];

void proResTransformPlain(const float* samples, int blockCount, const float* scale, const float* bias, int16_t* levels);
void proResTransformSse41(const float* samples, int blockCount, const float* scale, const float* bias, int16_t* levels);
void proResTransformAvx2(const float* samples, int blockCount, const float* scale, const float* bias, int16_t* levels);

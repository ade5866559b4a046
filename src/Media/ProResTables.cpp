// Constant tables of the ProRes bitstream.
#include "Media/ProResTables.h"

namespace prores {

namespace {

// Not symmetric, so reading it transposed gives wrong steps: row 0, column 4 is 13, but row 4,
// column 0 is 11.
constexpr std::array<uint8_t, 64> kProxyMatrix = {
    4,  7,  9,  11, 13, 14, 15, 63, //
    7,  7,  11, 12, 14, 15, 63, 63, //
    9,  11, 13, 14, 15, 63, 63, 63, //
    11, 11, 13, 14, 63, 63, 63, 63, //
    11, 13, 14, 63, 63, 63, 63, 63, //
    13, 14, 63, 63, 63, 63, 63, 63, //
    13, 63, 63, 63, 63, 63, 63, 63, //
    63, 63, 63, 63, 63, 63, 63, 63,
};
constexpr std::array<uint8_t, 64> kLTMatrix = {
    4,  5,  6,  7,  9,  11, 13, 15, //
    5,  5,  7,  8,  11, 13, 15, 17, //
    6,  7,  9,  11, 13, 15, 15, 17, //
    7,  7,  9,  11, 13, 15, 17, 19, //
    7,  9,  11, 13, 14, 16, 19, 23, //
    9,  11, 13, 14, 16, 19, 23, 29, //
    9,  11, 13, 15, 17, 21, 28, 35, //
    11, 13, 16, 17, 21, 28, 35, 41,
};
constexpr std::array<uint8_t, 64> kStandardMatrix = {
    4, 4, 5, 5,  6,  7,  7,  9,  //
    4, 4, 5, 6,  7,  7,  9,  9,  //
    5, 5, 6, 7,  7,  9,  9,  10, //
    5, 5, 6, 7,  7,  9,  9,  10, //
    5, 6, 7, 7,  8,  9,  10, 12, //
    6, 7, 7, 8,  9,  10, 12, 15, //
    6, 7, 7, 9,  10, 11, 14, 17, //
    7, 7, 9, 10, 11, 14, 17, 21,
};
// Nearly symmetric, which can hide a transposed read: only row 3, column 7 (5) and row 7, column 3
// (4) differ.
constexpr std::array<uint8_t, 64> kHQMatrix = {
    4, 4, 4, 4, 4, 4, 4, 4, //
    4, 4, 4, 4, 4, 4, 4, 4, //
    4, 4, 4, 4, 4, 4, 4, 4, //
    4, 4, 4, 4, 4, 4, 4, 5, //
    4, 4, 4, 4, 4, 4, 5, 5, //
    4, 4, 4, 4, 4, 5, 5, 6, //
    4, 4, 4, 4, 5, 5, 6, 7, //
    4, 4, 4, 4, 5, 6, 7, 7,
};

} // namespace

// Entries follow ProResProfile's numeric order; HQ and 4444 share the last matrix. The header's
// extern declaration gives these const tables external linkage.
const std::array<std::array<uint8_t, 64>, kFlavourCount> kLumaMatrix = {kProxyMatrix, kLTMatrix, kStandardMatrix, kHQMatrix, kHQMatrix};
const std::array<std::array<uint8_t, 64>, kFlavourCount> kChromaMatrix = {kProxyMatrix, kLTMatrix, kStandardMatrix, kHQMatrix, kHQMatrix};

// Multiplies the matrix entry: a first coefficient is divided by 4 × 8 = 32 for Proxy, 4 × 4 = 16
// for HQ.
const std::array<int, kFlavourCount> kQuantiserScale = {8, 6, 5, 4, 4};

// Must stay a permutation of 0 to 63, or a coefficient is lost. Position 2 holds 8: row 1, column
// 0.
const std::array<uint8_t, 64> kProgressiveScan = {
    0,  1,  8,  9,  2,  3,  10, 11, //
    16, 17, 24, 25, 18, 19, 26, 27, //
    4,  5,  12, 20, 13, 6,  7,  14, //
    21, 28, 29, 22, 15, 23, 30, 31, //
    32, 33, 40, 48, 41, 34, 35, 42, //
    49, 56, 57, 50, 43, 36, 37, 44, //
    51, 58, 59, 52, 45, 38, 39, 46, //
    53, 60, 61, 54, 47, 55, 62, 63,
};

// The index needs clamping: a previous code of 9 uses entry 6.
const std::array<uint8_t, 7> kDcCodebook = {0x04, 0x28, 0x28, 0x4D, 0x4D, 0x70, 0x70};
const std::array<uint8_t, 16> kRunCodebook = {0x06, 0x06, 0x05, 0x05, 0x04, 0x29, 0x29, 0x29,
                                              0x29, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x4C};
// Entry 9 serves every larger magnitude too.
const std::array<uint8_t, 10> kLevelCodebook = {0x04, 0x0A, 0x05, 0x06, 0x04, 0x28, 0x28, 0x28, 0x28, 0x4C};

} // namespace prores

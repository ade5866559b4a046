// The constants of the ProRes bitstream our encoder writes: quantisation matrices, the coefficient scan,
// the entropy codebooks and the per-flavour picture settings.
#pragma once

#include "Media/ProResProfile.h"

#include <array>
#include <cstdint>

namespace prores {

// Tables by flavour are indexed by ProResProfile.
constexpr int kFlavourCount = kProResProfileCount;

// Luma and chroma quantisation matrices per flavour, in raster order (row by row).
extern const std::array<std::array<uint8_t, 64>, kFlavourCount> kLumaMatrix;
extern const std::array<std::array<uint8_t, 64>, kFlavourCount> kChromaMatrix;

// The quantiser scale each flavour is encoded with, by our encoder and by prores_ks (as its fixed
// quantiser), so that both spend about the same bytes on a picture.
extern const std::array<int, kFlavourCount> kQuantiserScale;

// Progressive scan: scan position → raster index in the 8×8 block.
extern const std::array<uint8_t, 64> kProgressiveScan;

// An entropy codebook packed as in the bitstream description: bits 7–5 the Rice order, bits 4–2 the
// exponential-Golomb order, bits 1–0 the switch point between the two.
constexpr uint8_t kFirstDcCodebook = 0xB8;
extern const std::array<uint8_t, 7> kDcCodebook;   // by the previous DC code, at most 6
extern const std::array<uint8_t, 16> kRunCodebook; // by the previous run, at most 15
extern const std::array<uint8_t, 10> kLevelCodebook; // by the previous level magnitude, at most 9

// Macroblocks per slice (log2): eight across, one high.
constexpr int kLog2SliceMacroblocks = 3;

} // namespace prores

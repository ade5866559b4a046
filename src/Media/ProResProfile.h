// The ProRes flavours our writers encode, numbered as FFmpeg numbers its ProRes profiles, and the
// four-character code QuickTime labels each with.
#pragma once

#include <array>
#include <cstddef>

enum class ProResProfile { Proxy = 0, LT = 1, Standard = 2, HQ = 3, FourFourFourFour = 4 };

inline constexpr int kProResProfileCount = 5;

// "apco", "apcs", "apcn", "apch" or "ap4h".
constexpr const char* proResFourCC(ProResProfile profile)
{
    constexpr std::array<const char*, kProResProfileCount> kFourCC = {"apco", "apcs", "apcn", "apch", "ap4h"};
    return kFourCC[static_cast<std::size_t>(profile)];
}

// 4:4:4 chroma; the other flavours are 4:2:2.
constexpr bool isFourFourFour(ProResProfile profile) { return profile == ProResProfile::FourFourFourFour; }

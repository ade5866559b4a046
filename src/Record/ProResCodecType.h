// The ProRes flavours a recorder can write, with the QuickTime FourCC each is labelled with.
#pragma once

#include <array>

enum class ProResCodecType { ProRes422Proxy, ProRes422LT, ProRes422, ProRes422HQ, ProRes4444 };

inline constexpr std::array<ProResCodecType, 5> kAllProResCodecTypes = {
    ProResCodecType::ProRes422Proxy, ProResCodecType::ProRes422LT, ProResCodecType::ProRes422,
    ProResCodecType::ProRes422HQ, ProResCodecType::ProRes4444};

// "apco", "apcs", "apcn", "apch" or "ap4h".
inline const char* fourCC(ProResCodecType codec)
{
    switch (codec) {
    case ProResCodecType::ProRes422Proxy: return "apco";
    case ProResCodecType::ProRes422LT: return "apcs";
    case ProResCodecType::ProRes422: return "apcn";
    case ProResCodecType::ProRes422HQ: return "apch";
    case ProResCodecType::ProRes4444: return "ap4h";
    }
    return "apch";
}

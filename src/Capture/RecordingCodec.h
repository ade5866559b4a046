// The ProRes variant chosen for new recordings, stored by its label, and the encoder profile it records with.
#pragma once

#include "Media/ProResProfile.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

enum class RecordingCodec { proRes422Proxy, proRes422LT, proRes422, proRes422HQ, proRes4444 };

inline constexpr std::array<RecordingCodec, 5> kAllRecordingCodecs = {
    RecordingCodec::proRes422Proxy, RecordingCodec::proRes422LT, RecordingCodec::proRes422,
    RecordingCodec::proRes422HQ, RecordingCodec::proRes4444};

inline QString label(RecordingCodec codec)
{
    switch (codec) {
    case RecordingCodec::proRes422Proxy: return QStringLiteral("ProRes 422 Proxy");
    case RecordingCodec::proRes422LT: return QStringLiteral("ProRes 422 LT");
    case RecordingCodec::proRes422: return QStringLiteral("ProRes 422");
    case RecordingCodec::proRes422HQ: return QStringLiteral("ProRes 422 HQ");
    case RecordingCodec::proRes4444: return QStringLiteral("ProRes 4444");
    }
    return {};
}

// The codec whose label is exactly text; none for any other text.
inline std::optional<RecordingCodec> recordingCodecFromLabel(const QString& text)
{
    for (RecordingCodec codec : kAllRecordingCodecs) {
        if (label(codec) == text) {
            return codec;
        }
    }
    return std::nullopt;
}

// The flavour the recorder encodes for the choice.
constexpr ProResProfile proResProfile(RecordingCodec codec)
{
    switch (codec) {
    case RecordingCodec::proRes422Proxy: return ProResProfile::Proxy;
    case RecordingCodec::proRes422LT: return ProResProfile::LT;
    case RecordingCodec::proRes422: return ProResProfile::Standard;
    case RecordingCodec::proRes422HQ: return ProResProfile::HQ;
    case RecordingCodec::proRes4444: return ProResProfile::FourFourFourFour;
    }
    return ProResProfile::Proxy;
}

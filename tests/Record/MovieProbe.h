// Test helpers that look at written movies from outside: ffprobe/ffmpeg as child processes, and a small
// QuickTime box reader of their own for the timecode track's bytes.
#pragma once

#include "Platform/PixelBuffer.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// ffprobe's JSON for the file's streams and format (with counted video frames when countFrames).
QJsonObject probeMovie(const QString& path, bool countFrames = false);
// The first stream of the given codec_type ("video", "audio", "data"), or an empty object.
QJsonObject streamOfType(const QJsonObject& probe, const QString& type);
// The audio track decoded to interleaved s16le stereo samples by the ffmpeg CLI.
std::vector<int16_t> decodeAudio(const QString& path);

struct TimecodeTrackBytes {
    uint32_t flags = 0;
    uint32_t timeScale = 0;
    uint32_t frameDuration = 0;
    uint8_t frameQuanta = 0;
    QByteArray sample; // the track's first sample, as stored
};
// The timecode track's sample description and first sample, read from the file's own boxes.
std::optional<TimecodeTrackBytes> readTimecodeTrack(const QString& path);

// A noisy UYVY test picture (not flat: the encoder must work for its bits).
PixelBufferRef makeNoisyFrame(int width, int height, uint32_t seed);

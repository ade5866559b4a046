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
#include <string>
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

// The file's boxes as our own walker reads them: the whole top-level boxes in order, whether the file ends
// inside a box, and the first movie box's duration and tracks.
struct TrackLayout {
    QByteArray handler; // "vide", "soun", "tmcd"
    uint32_t timeScale = 0;
    uint64_t duration = 0; // the media header's, in timeScale
    uint64_t samples = 0;  // the sample size table's count
};
struct MovieLayout {
    QList<QByteArray> topLevel;
    bool endsInsideABox = false;
    uint32_t movieTimeScale = 0;
    uint64_t movieDuration = 0;
    QList<TrackLayout> tracks;
    int count(const QByteArray& type) const { return int(topLevel.count(type)); }
    std::optional<TrackLayout> track(const QByteArray& handler) const;
};
MovieLayout readMovieLayout(const QString& path);

// What ffmpeg says while decoding every stream of the file (empty when it decodes cleanly); how many
// video frames it decoded into *frames when given.
std::string decodeErrors(const QString& path, int* frames = nullptr);
// The luma (as stored, 16–235) of the picture's top-left pixel of the frame that `ffmpeg -ss <seconds> -i path -frames:v 1`
// gives, or -1.
int lumaAfterSeeking(const QString& path, double seconds);

// A noisy UYVY test picture (not flat: the encoder must work for its bits).
PixelBufferRef makeNoisyFrame(int width, int height, uint32_t seed);

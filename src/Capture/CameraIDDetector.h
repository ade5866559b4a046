// Reads the camera letter ("A", "B", "AB") that many cameras show in the lower-left corner of their output.
#pragma once

#include "Platform/PixelBuffer.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

struct RecognizedText;

class CameraIDDetector {
public:
    using Completion = std::function<void(std::optional<QString>)>;

    // The left 55 % of the lowest 15 % of the picture (normalised, origin bottom-left).
    static inline const QRectF kRegion{0.0, 0.0, 0.55, 0.15};
    // A reading must be more confident than this to count.
    static constexpr float kMinConfidence = 0.3f;
    // A letter read wrong renames the camera's takes: the reading that decides is reported only when its
    // least sure character was read more surely than this (on the slate score's displays, wrong letters
    // were read at up to 0.69, most right ones above 0.75).
    static constexpr float kSureCharacter = 0.7f;

    // Starts one accurate recognition of the region and returns at once (the channel's queue calls it).
    // completion runs exactly once, on a recognition thread, never the caller's: with the letter code,
    // or none when recognition failed or nothing in the region is a camera letter.
    void detect(PixelBufferRef frame, Completion completion) const;

private:
    // The camera letter that the recognised lines show, leftmost first. Any thread.
    static std::optional<QString> letterFrom(QList<RecognizedText> lines);
};

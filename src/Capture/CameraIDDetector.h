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

    // Starts one accurate recognition of the region and returns at once (the channel's queue calls it).
    // completion runs exactly once, on a recognition thread, never the caller's: with the letter code,
    // or none when recognition failed or nothing in the region is a camera letter.
    void detect(PixelBufferRef frame, Completion completion) const;

private:
    // The camera letter that the recognised lines show, leftmost first. Any thread.
    static std::optional<QString> letterFrom(QList<RecognizedText> lines);
};

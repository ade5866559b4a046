// Text recognition on camera frames: the one interface the slate, camera-letter and on-screen-display
// readers use. Recognition runs on a pool of worker threads, never on a capture thread or channel queue.
#pragma once

#include "Platform/PixelBuffer.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

enum class RecognitionLevel { Fast, Accurate };

// One recognised line: its best reading, a confidence from 0 to 1 and its bounding box in normalised
// picture coordinates (0 to 1, origin at the bottom-left of the picture).
struct RecognizedText {
    QString text;
    float confidence = 0.0f;
    QRectF boundingBox;
};

struct RecognitionRequest {
    RecognitionLevel level = RecognitionLevel::Accurate;
    // Normalised, origin bottom-left; none reads the whole picture. Boxes come back in whole-picture
    // coordinates either way.
    std::optional<QRectF> regionOfInterest;
};

class TextRecognizer {
public:
    // The lines in reading order, or none when recognition failed (no result list at all).
    using Completion = std::function<void(std::optional<QList<RecognizedText>>)>;

    virtual ~TextRecognizer() = default;

    // Queues a recognition of frame and returns at once; completion runs exactly once, on a recognition
    // pool thread (never the caller's). The frame stays referenced, not copied, until the scan ends.
    virtual void recognize(PixelBufferRef frame, const RecognitionRequest& request, Completion completion) = 0;

    // The process-wide recogniser (Tesseract on its own pool unless replaced). Any thread.
    static std::shared_ptr<TextRecognizer> shared();
    // Replaces the process-wide recogniser (tests install a scripted one); null restores the default.
    static void setShared(std::shared_ptr<TextRecognizer> recognizer);
};

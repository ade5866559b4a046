// Text recognition on camera frames: the one interface the slate, camera-letter and on-screen-display
// readers use. Recognition runs on a pool of worker threads, never on a capture thread or channel queue.
#pragma once

#include "Platform/PixelBuffer.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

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
    // The confidence of its least sure character, 0 to 1: a line read surely on the whole may still hang
    // on one doubtful digit, and a reader that takes part of a line as a value judges it by this rather
    // than by the line's. Recognisers that cannot tell leave it at the line's confidence.
    float weakestCharacter = confidence;
};

struct RecognitionRequest {
    RecognitionRequest() = default;
    RecognitionRequest(RecognitionLevel level_, std::optional<QRectF> regionOfInterest_)
        : level(level_), regionOfInterest(regionOfInterest_)
    {
    }

    RecognitionLevel level = RecognitionLevel::Accurate;
    // Normalised, origin bottom-left; none reads the whole picture. Boxes come back in whole-picture
    // coordinates either way.
    std::optional<QRectF> regionOfInterest;
    // Words that label values, as on a clapperboard ("SCENE", "TAKE"). When given, the whole picture is
    // read as a board held up in it (the largest bright or dark one with writing), a word within one
    // edit of a label reads as that label, and each label comes back in one line with its value
    // ("TAKE 3"), placed by position: the nearest word right of it on its line, else the nearest below
    // it in its column. A label without a value is left out, and so is a value with digits that two
    // other preparations of its ink do not read the same (or read as other digits).
    QStringList labels;
    // The labels whose values are whole numbers: there l, I, |, / read as 1 and O as 0 when the rest of
    // the value is digits.
    QStringList numberLabels;
    // The labels whose values are one or two letters. Every other label's value holds a digit: a word
    // that does not fit its label is no value of it.
    QStringList letterLabels;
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

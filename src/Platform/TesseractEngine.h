// One Tesseract engine (English, system tessdata), owned by exactly one recognition thread.
#pragma once

#include "Platform/TesseractImage.h"

#include <QRect>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace tesseract {
class TessBaseAPI;
}

// One line as Tesseract read it: text, Tesseract's own confidence (0 to 100) and its box in the pixels
// of the picture it was given (origin top-left).
struct TesseractLine {
    QString text;
    float confidence = 0.0f;
    QRect box;
};

class TesseractEngine {
public:
    TesseractEngine();
    ~TesseractEngine(); // ends the engine; on the thread that used it
    TesseractEngine(const TesseractEngine&) = delete;
    TesseractEngine& operator=(const TesseractEngine&) = delete;

    // Loads the English model once (about 0.15 s). False when the language data cannot be loaded.
    bool init();
    bool isReady() const { return m_ready; }

    // The lines of image, read as sparse text (scattered words anywhere: camera displays, slates), in
    // reading order; none when the engine failed on it. Blocks for the whole
    // recognition: call it only on the engine's own recognition thread.
    std::optional<std::vector<TesseractLine>> read(const GrayImage& image);

private:
    struct ApiDeleter {
        void operator()(tesseract::TessBaseAPI* api) const;
    };
    std::unique_ptr<tesseract::TessBaseAPI, ApiDeleter> m_api;
    bool m_ready = false;
};

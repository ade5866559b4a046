// One Tesseract engine (English, system tessdata), owned by exactly one recognition thread.
#pragma once

#include "Vision/TesseractImage.h"

#include <QRect>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace tesseract {
class TessBaseAPI;
}

// One line as Tesseract read it: text, Tesseract's own confidence (0 to 100) and its box in the pixels
// of the picture it was given (origin top-left). The confidence of a line is that of its words on
// average; weakest is that of its least sure character, where a misread digit shows.
struct TesseractLine {
    QString text;
    float confidence = 0.0f;
    QRect box;
    // The confidence of its least sure character (0 to 100), a line's the least of its words'.
    float weakest = confidence;
};

// How the engine looks for text in the picture it is given.
enum class PageLayout {
    SparseText, // scattered words anywhere: camera displays, whole slates
    SingleLine, // the picture is one line of text (a crop around a word or a value)
    SingleWord, // the picture is one word; also reads a lone character that the sparse layout drops
};

struct ReadOptions {
    PageLayout layout = PageLayout::SparseText;
    // Recognition stops when the calling thread's CPU time (threadCpuTime()) passes this; words not
    // read by then are left out. CPU time, not wall time, so that a loaded machine reads as much as an
    // idle one, only later. The layout analysis before the words is not interruptible, which is one
    // reason the pictures stay small.
    std::optional<std::chrono::nanoseconds> cpuDeadline;
    // Set from another thread to end a recognition early (the pool's shutdown).
    const std::atomic<bool>* cancel = nullptr;
    // Weigh each character against its alternatives and its ink (TesseractLine::weakest); without it
    // weakest is the least sure character's own confidence. It costs a little on every word, so only
    // readings whose values rename files ask for it.
    bool characterDoubts = false;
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

    // The lines of image in reading order, none when the engine failed on it. Words of one line that
    // stand far apart (columns of a form, a board's fields side by side) come back as separate lines. A read stopped by its
    // deadline or cancel flag gives the lines finished by then. Blocks for the whole recognition: call
    // it only on the engine's own recognition thread.
    std::optional<std::vector<TesseractLine>> read(const GrayImage& image, const ReadOptions& options = {});

    // The words of image one by one, each with its own box and confidence, in the engine's order; none
    // when the engine failed on it. Same blocking and stopping as read().
    std::optional<std::vector<TesseractLine>> readWords(const GrayImage& image, const ReadOptions& options = {});

    // The CPU time the calling thread has used so far.
    static std::chrono::nanoseconds threadCpuTime();

private:
    void warmUp();
    // Runs the recognition of image; false when the engine failed (a stopped read counts as done).
    bool recognize(const GrayImage& image, const ReadOptions& options);

    struct ApiDeleter {
        void operator()(tesseract::TessBaseAPI* api) const;
    };
    std::unique_ptr<tesseract::TessBaseAPI, ApiDeleter> m_api;
    bool m_ready = false;
};

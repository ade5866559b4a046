// The Tesseract-backed TextRecognizer: a pool of recognition threads, each with its own engine, reading
// several cheap variants of the picture and merging their lines.
#pragma once

#include "Platform/TesseractEngine.h"
#include "Platform/TextRecognizer.h"

#include <memory>

struct TesseractPoolState;

class TesseractRecognizer final : public TextRecognizer {
public:
    static constexpr int kMinThreads = 2;
    static constexpr int kDefaultMaxPending = 16; // requests waiting for a thread; more fail at once

    // threads 0: half the cores, at least kMinThreads. Starts the threads ("ocr/1", "ocr/2", …), each of
    // which loads its engine once. Any thread.
    explicit TesseractRecognizer(int threads = 0, int maxPending = kDefaultMaxPending);
    // Stops taking requests; waiting ones complete with none on their threads; waits a bounded time for
    // a recognition in progress, then lets the threads finish on their own.
    ~TesseractRecognizer() override;

    // Never blocks: when maxPending requests already wait, the request fails (its completion gets none,
    // on a pool thread like every completion).
    void recognize(PixelBufferRef frame, const RecognitionRequest& request, Completion completion) override;

    int threadCount() const { return m_threadCount; }

    // One recognition of frame on the calling thread with the given engine: the variants of the level,
    // merged, in reading order, boxes normalised with the origin at the bottom-left. Pool threads and
    // benchmarks only; it blocks for the whole recognition.
    static std::optional<QList<RecognizedText>> readFrame(TesseractEngine& engine, const PixelBuffer& frame,
                                                          const RecognitionRequest& request);

    // Tesseract's line confidence (0 to 100) on the 0 to 1 scale the readers' thresholds were set on.
    static float mapConfidence(float tesseractConfidence);

private:
    std::shared_ptr<TesseractPoolState> m_state;
    int m_threadCount = 0;
};

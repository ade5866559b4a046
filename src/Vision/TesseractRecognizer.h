// The Tesseract-backed TextRecognizer: a pool of recognition threads, each with its own engine, reading
// several cheap variants of the picture and merging their lines.
#pragma once

#include "Vision/TesseractEngine.h"
#include "Vision/TextRecognizer.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

struct TesseractPoolState;

class TesseractRecognizer final : public TextRecognizer {
public:
    static constexpr int kMinThreads = 2;
    static constexpr int kDefaultMaxPending = 16; // requests waiting for a thread; more fail at once

    // threads 0: defaultThreadCount(). Starts the threads ("ocr/1", "ocr/2", …), each of
    // which loads its engine once. Any thread.
    explicit TesseractRecognizer(int threads = 0, int maxPending = kDefaultMaxPending);
    // Stops taking requests; waiting ones complete with none on their threads; a recognition in
    // progress is cancelled between words; then joins the threads (waiting at most a few seconds, after
    // which a hung thread is left to end on its own). Never on a recognition thread.
    ~TesseractRecognizer() override;

    // The environment variable TAKEKEEPER_OCR_THREADS when it holds a count (test runs give each of their
    // many processes one engine), else half the cores, at least kMinThreads.
    static int defaultThreadCount();

    // Never blocks: when maxPending requests already wait, the request fails (its completion gets none,
    // on a pool thread like every completion).
    void recognize(PixelBufferRef frame, const RecognitionRequest& request, Completion completion) override;

    int threadCount() const { return m_threadCount; }

    // One recognition of frame on the calling thread with the given engine: the variants of the level,
    // merged, in reading order, boxes normalised with the origin at the bottom-left. Pool threads and
    // benchmarks only; it blocks for the whole recognition.
    // The word recognition of one call is bounded in CPU time, and ends early when cancel is set.
    static std::optional<QList<RecognizedText>> readFrame(TesseractEngine& engine, const PixelBuffer& frame,
                                                          const RecognitionRequest& request,
                                                          const std::atomic<bool>* cancel = nullptr);

    // Tesseract's line confidence (0 to 100) on the 0 to 1 scale the readers' thresholds were set on.
    static float mapConfidence(float tesseractConfidence);

private:
    std::shared_ptr<TesseractPoolState> m_state;
    std::vector<std::thread> m_threads; // owner's thread only
    int m_threadCount = 0;
};

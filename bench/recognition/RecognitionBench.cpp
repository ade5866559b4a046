// Time per on-screen-display scan (fast level, whole 1080p frame, "REC", "STBY", "24FPS" in the lower
// band) and per slate scan (accurate level, 1080p), on one thread and with four channels at once.
#include "Capture/SlateDetector.h"
#include "Vision/TesseractRecognizer.h"
#include "Vision/TextPictures.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace TextPictures;

namespace {

PixelBufferRef osdFrame()
{
    static const PixelBufferRef frame = imageToUyvy(cameraDisplay(
        QSize(1920, 1080),
        {{QStringLiteral("● REC"), {60, 1010}, 36, QColor(230, 30, 30), QStringLiteral("DejaVu Sans"), true},
         {QStringLiteral("STBY"), {400, 1010}, 36, Qt::white},
         {QStringLiteral("24FPS"), {700, 1010}, 36, Qt::white},
         {QStringLiteral("00:12:34:05"), {1100, 1010}, 36, Qt::white}},
        7));
    return frame;
}

PixelBufferRef slateFrame()
{
    static const PixelBufferRef frame = imageToUyvy(slateInPicture(Slate{}, QSize(1920, 1080), 8));
    return frame;
}

RecognitionRequest requestOf(RecognitionLevel level)
{
    RecognitionRequest request;
    request.level = level;
    return request;
}

// One engine on the benchmark's own thread: the cost of one scan with nothing else running.
void scanOnOneThread(benchmark::State& state, PixelBufferRef frame, RecognitionLevel level)
{
    static TesseractEngine engine;
    if (!engine.init()) {
        state.SkipWithError("no Tesseract model");
        return;
    }
    for (auto _ : state) {
        auto lines = TesseractRecognizer::readFrame(engine, *frame, requestOf(level));
        benchmark::DoNotOptimize(lines);
    }
}

// Four channels, each with one scan in flight at a time on the shared pool: the wall time until each
// round of four scans has completed, per scan as a channel sees it.
void scanFourChannels(benchmark::State& state, PixelBufferRef frame, RecognitionLevel level)
{
    static TesseractRecognizer recognizer(4);
    constexpr int kChannels = 4;
    for (auto _ : state) {
        std::mutex mutex;
        std::condition_variable done;
        int remaining = kChannels;
        for (int channel = 0; channel < kChannels; ++channel) {
            recognizer.recognize(frame, requestOf(level), [&](std::optional<QList<RecognizedText>>) {
                std::lock_guard lock(mutex);
                --remaining;
                done.notify_all();
            });
        }
        std::unique_lock lock(mutex);
        if (!done.wait_for(lock, std::chrono::seconds(30), [&] { return remaining == 0; })) {
            state.SkipWithError("scans did not finish within 30 s");
            return;
        }
    }
}

void BM_OsdScanFast1080p(benchmark::State& state) { scanOnOneThread(state, osdFrame(), RecognitionLevel::Fast); }
void BM_SlateScanAccurate1080p(benchmark::State& state)
{
    scanOnOneThread(state, slateFrame(), RecognitionLevel::Accurate);
}
void BM_OsdScanFast1080p_FourChannels(benchmark::State& state)
{
    scanFourChannels(state, osdFrame(), RecognitionLevel::Fast);
}
void BM_SlateScanAccurate1080p_FourChannels(benchmark::State& state)
{
    scanFourChannels(state, slateFrame(), RecognitionLevel::Accurate);
}

// From handing a 1080p slate frame to SlateDetector (on the default pool, engines started) until its
// completion has the reading: what a channel waits for a slate.
void BM_SlateDetectorHandOverToCompletion(benchmark::State& state)
{
    const PixelBufferRef frame = slateFrame();
    for (auto _ : state) {
        std::mutex mutex;
        std::condition_variable done;
        bool called = false;
        bool read = false;
        SlateDetector().detect(frame, [&](std::optional<SlateInfo> info) {
            std::lock_guard lock(mutex);
            read = info.has_value();
            called = true;
            done.notify_all();
        });
        std::unique_lock lock(mutex);
        if (!done.wait_for(lock, std::chrono::seconds(30), [&] { return called; }) || !read) {
            state.SkipWithError("slate not read within 30 s");
            return;
        }
    }
}

} // namespace

BENCHMARK(BM_SlateDetectorHandOverToCompletion)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_OsdScanFast1080p)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_SlateScanAccurate1080p)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_OsdScanFast1080p_FourChannels)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_SlateScanAccurate1080p_FourChannels)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    TextRecognizer::setShared(nullptr); // the default pool's threads end before the application
    return 0;
}

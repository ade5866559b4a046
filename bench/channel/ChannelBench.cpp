// Preview costs at 1080p: what a shown frame costs the main thread (the hop, the hand-out to the layers,
// the one conversion for painting) and what PreviewSink::enqueue costs the card's capture thread.
#include "Capture/PreviewSink.h"
#include "Platform/ImageConversion.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

PixelBufferRef testFrame()
{
    PixelBufferRef frame = PixelBufferRef::makeStandalone(kWidth, kHeight);
    frame->fill(120, 100, 150);
    return frame;
}

// A shown frame on the main thread: the queued hop, the hand-out to N layers, and the conversion that
// the first painting view makes (the others reuse it). Arg: the number of layers (views).
void BM_MainThreadPerShownFrame(benchmark::State& state)
{
    PreviewSink sink;
    QList<PreviewLayerRef> layers;
    for (int i = 0; i < state.range(0); ++i) {
        layers.append(sink.makeLayer());
    }
    const PixelBufferRef frame = testFrame();
    for (auto _ : state) {
        state.PauseTiming();
        sink.enqueue(frame); // skipped
        sink.enqueue(frame); // shown: posts the hop
        state.ResumeTiming();
        QCoreApplication::processEvents();
        for (const PreviewLayerRef& layer : layers) {
            benchmark::DoNotOptimize(layer->image());
        }
    }
    state.SetLabel("hop + hand-out + one conversion");
}
BENCHMARK(BM_MainThreadPerShownFrame)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// The hop and hand-out alone, for frames no view paints.
void BM_MainThreadHopOnly(benchmark::State& state)
{
    PreviewSink sink;
    const PreviewLayerRef layer = sink.makeLayer();
    const PixelBufferRef frame = testFrame();
    for (auto _ : state) {
        state.PauseTiming();
        sink.enqueue(frame);
        sink.enqueue(frame);
        state.ResumeTiming();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_MainThreadHopOnly)->Unit(benchmark::kMicrosecond);

// UYVY to RGB at 1080p, the conversion part on its own.
void BM_ConversionOnly(benchmark::State& state)
{
    const PixelBufferRef frame = testFrame();
    for (auto _ : state) {
        benchmark::DoNotOptimize(uyvyToImage(*frame));
    }
}
BENCHMARK(BM_ConversionOnly)->Unit(benchmark::kMillisecond);

// PreviewSink::enqueue on the capture thread, per frame offered (half of them are shown). The main
// thread is not running, as when it is busy: a shown frame replaces the one waiting in the slot.
void BM_CaptureThreadEnqueue(benchmark::State& state)
{
    PreviewSink sink;
    sink.makeLayer();
    const PixelBufferRef a = testFrame();
    const PixelBufferRef b = testFrame();
    bool flip = false;
    for (auto _ : state) {
        sink.enqueue(flip ? a : b);
        flip = !flip;
    }
    QCoreApplication::processEvents();
}
BENCHMARK(BM_CaptureThreadEnqueue)->Unit(benchmark::kNanosecond);

// The same with the main thread taking every hop, so every shown frame posts one.
void BM_CaptureThreadEnqueueWithHops(benchmark::State& state)
{
    PreviewSink sink;
    sink.makeLayer();
    const PixelBufferRef frame = testFrame();
    int64_t offered = 0;
    for (auto _ : state) {
        sink.enqueue(frame);
        if (++offered % 2 == 0) {
            state.PauseTiming();
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_CaptureThreadEnqueueWithHops)->Unit(benchmark::kNanosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

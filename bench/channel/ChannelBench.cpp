// Preview costs at 1080p: a shown frame's way to the layers (the worker's conversion, the hop, the
// hand-out), the conversion alone, and what PreviewSink::enqueue costs the card's capture thread.
#include "Capture/PreviewSink.h"
#include "Platform/ImageConversion.h"
#include "Platform/PreviewScaler.h"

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

// A shown frame from the capture thread to N layers: the worker's conversion at a tile's size (896×504)
// and the main thread's hand-out. Arg: the number of layers (views).
void BM_ShownFrameToLayers(benchmark::State& state)
{
    PreviewSink sink;
    QList<PreviewLayerRef> layers;
    for (int i = 0; i < state.range(0); ++i) {
        layers.append(sink.makeLayer());
        layers.last()->setDisplaySize({896, 504});
    }
    const PixelBufferRef frame = testFrame();
    for (auto _ : state) {
        const qint64 before = layers.first()->framesReceived();
        sink.enqueue(frame); // skipped
        sink.enqueue(frame); // shown: queued for the worker
        while (layers.first()->framesReceived() == before) {
            QCoreApplication::processEvents();
        }
    }
    state.SetLabel("conversion off the main thread + hop + hand-out");
}
BENCHMARK(BM_ShownFrameToLayers)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// The hop and hand-out alone, for frames no view paints (no conversion).
void BM_HopOnly(benchmark::State& state)
{
    PreviewSink sink;
    const PreviewLayerRef layer = sink.makeLayer();
    const PixelBufferRef frame = testFrame();
    for (auto _ : state) {
        const qint64 before = layer->framesReceived();
        sink.enqueue(frame);
        sink.enqueue(frame);
        while (layer->framesReceived() == before) {
            QCoreApplication::processEvents();
        }
    }
}
BENCHMARK(BM_HopOnly)->Unit(benchmark::kMicrosecond);

// UYVY to RGB at full 1080p (the reference conversion).
void BM_ConversionFullSize(benchmark::State& state)
{
    const PixelBufferRef frame = testFrame();
    for (auto _ : state) {
        benchmark::DoNotOptimize(uyvyToImage(*frame));
    }
}
BENCHMARK(BM_ConversionFullSize)->Unit(benchmark::kMillisecond);

// The preview worker's conversion: 1080p UYVY to RGB scaled into a box. Args: box width and height.
void BM_PreviewScaler(benchmark::State& state)
{
    const PixelBufferRef frame = testFrame();
    PreviewScaler scaler;
    const QSize box(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(scaler.convert(*frame, box));
    }
}
BENCHMARK(BM_PreviewScaler)->Args({896, 504})->Args({1904, 1042})->Args({576, 324})->Unit(benchmark::kMillisecond);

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

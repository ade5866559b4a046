// Preview delivery: every second frame to every layer, newest only, nothing to a removed layer.
#include "Capture/PreviewSink.h"

#include "CaptureTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Offers frames from a thread of its own, as the card does.
void offerOnCaptureThread(PreviewSink& sink, const PixelBufferRef& frame)
{
    std::thread capture([&] { sink.enqueue(frame); });
    capture.join();
}

} // namespace

TEST(PreviewSink, TenFramesShowFiveOnEachOfThreeLayers)
{
    PreviewSink sink;
    const PreviewLayerRef layers[] = {sink.makeLayer(), sink.makeLayer(), sink.makeLayer()};
    for (int i = 1; i <= 10; ++i) {
        offerOnCaptureThread(sink, markedFrame(i));
        if (i % 2 == 0) {
            ASSERT_TRUE(pumpUntil([&] { return layers[2]->framesReceived() == i / 2; })) << "frame " << i;
            // The second, fourth … frame is the one shown; all layers share it.
            EXPECT_EQ(layers[0]->frame()->buffer()->luma(0, 0), i);
            EXPECT_EQ(layers[0]->frame(), layers[1]->frame());
        }
    }
    pumpFor(30);
    for (const PreviewLayerRef& layer : layers) {
        EXPECT_EQ(layer->framesReceived(), 5);
    }
}

TEST(PreviewSink, BusyMainThreadGetsOnlyTheNewestFrame)
{
    PreviewSink sink;
    const PreviewLayerRef layer = sink.makeLayer();
    // The main thread does not run while 20 frames arrive: one hop, carrying the newest shown frame.
    std::thread capture([&] {
        for (int i = 1; i <= 20; ++i) {
            sink.enqueue(markedFrame(i));
        }
    });
    capture.join();
    ASSERT_TRUE(pumpUntil([&] { return layer->framesReceived() >= 1; }));
    pumpFor(30);
    EXPECT_EQ(layer->framesReceived(), 1);
    EXPECT_EQ(layer->frame()->buffer()->luma(0, 0), 20);
}

TEST(PreviewSink, RemovedLayerReceivesNothingEvenAFrameOnItsWay)
{
    PreviewSink sink;
    const PreviewLayerRef kept = sink.makeLayer();
    const PreviewLayerRef removed = sink.makeLayer();
    offerOnCaptureThread(sink, markedFrame(1));
    offerOnCaptureThread(sink, markedFrame(2)); // shown: its hop is now posted
    sink.removeLayer(removed);
    ASSERT_TRUE(pumpUntil([&] { return kept->framesReceived() == 1; }));
    EXPECT_EQ(removed->framesReceived(), 0);
    EXPECT_EQ(sink.layers(), QList<PreviewLayerRef>{kept});

    // Removing a layer that is not held changes nothing.
    sink.removeLayer(std::make_shared<PreviewLayer>());
    EXPECT_EQ(sink.layers().size(), 1);

    // A layer made later receives the next shown frame.
    const PreviewLayerRef late = sink.makeLayer();
    offerOnCaptureThread(sink, markedFrame(3));
    offerOnCaptureThread(sink, markedFrame(4));
    ASSERT_TRUE(pumpUntil([&] { return late->framesReceived() == 1; }));
    EXPECT_EQ(late->frame()->buffer()->luma(0, 0), 4);
}

TEST(PreviewSink, ImageIsConvertedOnlyWhenShownAndOnceForAllViews)
{
    PreviewSink sink;
    const PreviewLayerRef a = sink.makeLayer();
    const PreviewLayerRef b = sink.makeLayer();
    offerOnCaptureThread(sink, markedFrame(1));
    offerOnCaptureThread(sink, markedFrame(2, 64, 36));
    ASSERT_TRUE(pumpUntil([&] { return b->framesReceived() == 1; }));
    EXPECT_FALSE(a->frame()->isConverted()); // nothing painted yet: nothing converted
    const QImage first = a->image();
    EXPECT_EQ(first.size(), QSize(64, 36));
    EXPECT_TRUE(b->frame()->isConverted()); // the second view reuses the conversion
    EXPECT_EQ(b->image().cacheKey(), first.cacheKey());
}

TEST(PreviewSink, SinkGoneBeforeItsHopShowsNothing)
{
    auto sink = std::make_unique<PreviewSink>();
    const PreviewLayerRef layer = sink->makeLayer();
    offerOnCaptureThread(*sink, markedFrame(1));
    offerOnCaptureThread(*sink, markedFrame(2));
    sink.reset();
    pumpFor(30);
    EXPECT_EQ(layer->framesReceived(), 0);
}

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
    // The main thread does not run while 20 frames arrive: what waits for it is the newest shown frame,
    // in at most two hops (one may have been posted for a frame the worker took before the last came).
    std::thread capture([&] {
        for (int i = 1; i <= 20; ++i) {
            sink.enqueue(markedFrame(i));
        }
    });
    capture.join();
    ASSERT_TRUE(pumpUntil([&] { return layer->frame() && layer->frame()->buffer()->luma(0, 0) == 20; }));
    pumpFor(30);
    EXPECT_LE(layer->framesReceived(), 2);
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

TEST(PreviewSink, PictureIsConvertedOnceAtTheLargestSizeShownAndOnlyWhileShown)
{
    PreviewSink sink;
    const PreviewLayerRef a = sink.makeLayer();
    const PreviewLayerRef b = sink.makeLayer();
    // No view shows the picture: frames are handed on without one.
    offerOnCaptureThread(sink, markedFrame(1, 64, 36));
    offerOnCaptureThread(sink, markedFrame(2, 64, 36));
    ASSERT_TRUE(pumpUntil([&] { return b->framesReceived() == 1; }));
    EXPECT_TRUE(a->image().isNull());

    // Two views of different sizes: one picture, fitted (16:9) into the larger box, shared by both.
    a->setDisplaySize({32, 32});
    b->setDisplaySize({48, 40});
    EXPECT_EQ(sink.conversionBox(), QSize(48, 40));
    offerOnCaptureThread(sink, markedFrame(3, 64, 36));
    offerOnCaptureThread(sink, markedFrame(4, 64, 36));
    ASSERT_TRUE(pumpUntil([&] { return b->framesReceived() == 2; }));
    EXPECT_EQ(a->image().size(), QSize(48, 27));
    EXPECT_EQ(a->image().cacheKey(), b->image().cacheKey());
    // Grey 128 in video range comes out as a mid grey.
    EXPECT_NEAR(qGray(a->image().pixel(10, 10)), 130, 4);

    // The larger view goes: the next picture is made for the smaller one.
    sink.removeLayer(b);
    EXPECT_EQ(sink.conversionBox(), QSize(32, 32));
    offerOnCaptureThread(sink, markedFrame(5, 64, 36));
    offerOnCaptureThread(sink, markedFrame(6, 64, 36));
    ASSERT_TRUE(pumpUntil([&] { return a->framesReceived() == 3; }));
    EXPECT_EQ(a->image().size(), QSize(32, 18));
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

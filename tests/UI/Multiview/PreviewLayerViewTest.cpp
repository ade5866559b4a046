// The live picture: painted from the sink's ready picture at the view's size, and safe when the view goes
// while a frame is on its way.
#include "UI/Multiview/PreviewLayerView.h"

#include "Capture/PreviewSink.h"
#include "EventLoop.h"

#include <QMouseEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <thread>

namespace {

PixelBufferRef greyFrame(int width = 1920, int height = 1080)
{
    PixelBufferRef frame = PixelBufferRef::makeStandalone(width, height);
    frame->fill(128, 128, 128);
    return frame;
}

// Two frames from a capture thread: the second is shown.
void offerShownFrame(PreviewSink& sink)
{
    std::thread capture([&] {
        sink.enqueue(greyFrame());
        sink.enqueue(greyFrame());
    });
    capture.join();
}

} // namespace

TEST(PreviewLayerView, PaintsThePictureMadeAtItsSizeLetterboxed)
{
    PreviewSink sink;
    PreviewLayerView view(sink);
    view.resize(400, 300);
    view.show();
    EXPECT_EQ(sink.conversionBox(), QSize(400, 300) * view.devicePixelRatioF());
    offerShownFrame(sink);
    ASSERT_TRUE(pumpUntil([&] { return view.framesPainted() == 1; }));
    EXPECT_EQ(view.layer()->image().size(), QSize(400, 225));

    // Hidden, the view asks for no picture at all.
    view.hide();
    EXPECT_TRUE(sink.conversionBox().isEmpty());

    EXPECT_EQ(PreviewLayerView::pictureRect({1920, 1080}, {0, 0, 400, 300}), QRectF(0, 37.5, 400, 225));
    EXPECT_EQ(PreviewLayerView::pictureRect({1920, 1080}, {0, 0, 400, 100}).width(), 100 * 16.0 / 9.0);
}

TEST(PreviewLayerView, AViewDestroyedWhileAFrameIsOnItsWayReceivesNothing)
{
    PreviewSink sink;
    auto other = std::make_unique<PreviewLayerView>(sink);
    other->resize(320, 180);
    other->show();
    PreviewLayerRef goneLayer;
    {
        PreviewLayerView going(sink);
        going.resize(640, 360);
        going.show();
        goneLayer = going.layer();
        offerShownFrame(sink); // on the worker or already posted to the main thread
    }
    EXPECT_EQ(sink.layers().size(), 1);
    EXPECT_EQ(sink.conversionBox(), QSize(320, 180) * other->devicePixelRatioF());
    ASSERT_TRUE(pumpUntil([&] { return other->framesPainted() >= 1; }));
    EXPECT_EQ(goneLayer->framesReceived(), 0);

    // The sink may also go first: the view then has nothing to unregister from.
    auto sinkFirst = std::make_unique<PreviewSink>();
    auto view = std::make_unique<PreviewLayerView>(*sinkFirst);
    view->resize(320, 180);
    view->show();
    offerShownFrame(*sinkFirst);
    sinkFirst.reset();
    pumpFor(50);
    view.reset();
    other.reset();
    EXPECT_TRUE(sink.layers().isEmpty());
}

TEST(PreviewLayerView, DoubleClickIsForwarded)
{
    PreviewSink sink;
    PreviewLayerView view(sink);
    view.resize(100, 100);
    QSignalSpy spy(&view, &PreviewLayerView::doubleClicked);
    QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(50, 50), QPointF(50, 50), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &event);
    EXPECT_EQ(spy.count(), 1);
}

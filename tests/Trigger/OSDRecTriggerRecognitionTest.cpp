// The on-screen-display trigger on the machine's own recogniser: rendered camera displays in, the
// camera's state out.
#include "Trigger/OSDRecTrigger.h"

#include "Platform/SerialQueue.h"
#include "RecognizerScope.h"
#include "Vision/TextPictures.h"

#include <QElapsedTimer>
#include <QThread>

#include <atomic>

#include <gtest/gtest.h>

namespace {
constexpr int kScanTimeoutMs = 600000; // the first scan starts an engine; generous for a crowded machine
const QSize kPictureSize(1920, 1080);

class OSDRecTriggerRecognitionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        queue = std::make_shared<SerialQueue>(QStringLiteral("capture.channel.3"));
        trigger = OSDRecTrigger::create(queue);
    }

    void TearDown() override
    {
        queue->async([this] { trigger.reset(); });
        queue->shutdown();
        queue->waitUntilStopped(kScanTimeoutMs);
    }

    PixelBufferRef display(const QString& status, const QColor& colour, quint32 seed)
    {
        using TextPictures::Label;
        const int lowerBand = kPictureSize.height() - 90;
        const QImage picture = TextPictures::cameraDisplay(
            kPictureSize,
            {Label{status, QPoint(80, lowerBand), 48, colour, QStringLiteral("DejaVu Sans"), true},
             Label{QStringLiteral("23.98FPS"), QPoint(700, lowerBand), 48, Qt::white},
             Label{QStringLiteral("ISO 800"), QPoint(1300, lowerBand), 48, Qt::white}},
            seed);
        return imageToUyvy(picture);
    }

    // Feeds frames of one picture until a scan has come back (the state changed or the deadline passed)
    // and returns the state.
    TriggerState scanUntil(const PixelBufferRef& frame, TriggerState wanted)
    {
        QElapsedTimer timer;
        timer.start();
        // The block owns what it touches: a queue that stalls past the deadline may still run it later.
        auto state = std::make_shared<std::atomic<TriggerState>>(TriggerState::Unknown);
        while (timer.elapsed() < kScanTimeoutMs) {
            queue->async([target = trigger, frame, state] {
                for (int i = 0; i < 6; ++i) {
                    target->didReceiveFrame(frame);
                }
                *state = target->evaluate(std::nullopt, std::nullopt, {});
            });
            if (!queue->drain(kScanTimeoutMs) || *state == wanted) {
                break;
            }
            QThread::msleep(20);
        }
        return *state;
    }

    RecognizerScope installed; // the default recogniser, fresh for this test
    std::shared_ptr<SerialQueue> queue;
    std::shared_ptr<OSDRecTrigger> trigger;
};

TEST_F(OSDRecTriggerRecognitionTest, FollowsRecAndStandbyOnARenderedDisplay)
{
    EXPECT_EQ(scanUntil(display(QStringLiteral("●REC"), QColor(230, 30, 30), 1), TriggerState::Recording),
              TriggerState::Recording);
    EXPECT_EQ(scanUntil(display(QStringLiteral("STBY"), Qt::white, 2), TriggerState::Stopped),
              TriggerState::Stopped);
}
} // namespace

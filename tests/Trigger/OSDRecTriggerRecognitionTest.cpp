// The on-screen-display trigger on the machine's own recogniser: rendered camera displays in, the
// camera's state out.
#include "Trigger/OSDRecTrigger.h"

#include "Platform/SerialQueue.h"
#include "RecognizerScope.h"
#include "Vision/TextPictures.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>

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

    // One scan of the frame as the trigger reads it: its findings, none when the deadline passed.
    static std::optional<OSDScanFindings> scanOnce(const PixelBufferRef& frame)
    {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<OSDScanFindings> findings;
        TextRecognizer::shared()->recognize(frame, RecognitionRequest(RecognitionLevel::Fast, std::nullopt),
                                            [&](std::optional<QList<RecognizedText>> observations) {
                                                const OSDScanFindings read = OSDRecTrigger::readObservations(observations, *frame);
                                                std::lock_guard lock(mutex);
                                                findings = read;
                                                done.notify_all();
                                            });
        std::unique_lock lock(mutex);
        done.wait_for(lock, std::chrono::milliseconds(kScanTimeoutMs), [&] { return findings.has_value(); });
        return findings;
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
// A wireless link's status in a band of light text on a dark translucent strip along the top or bottom
// edge of a busy picture, with "●REC" in the lower band: each scan reads the link text, which starts the
// hold in which REC is ignored.
TEST_F(OSDRecTriggerRecognitionTest, ReadsLinkStatusInABandAtTheTopOrBottomEdge)
{
    struct Case {
        const char* text;
        const char* family;
        int pixelSize;
        int alpha; // the strip's darkness
        int x;
        bool atTop;
    } cases[] = {
        {"5.8GHz LINK OK", "DejaVu Sans", 30, 150, 90, true},
        {"2.4GHz LINK", "DejaVu Serif", 26, 200, 700, true},
        {"LINK OK", "Nimbus Sans Narrow", 34, 110, 1500, true},
        {"RX 5.8GHz CH3", "DejaVu Sans Mono", 28, 160, 360, false},
        // Spaced words that the band read as a whole gives unsurely; in a thin font, and at the bottom.
        {"5.8GHZ  CH 7", "DejaVu Serif", 31, 106, 600, true},
        {"5.8GHZ  CH 7", "URW Gothic", 34, 208, 300, true},
        {"5.8GHZ  CH 7", "URW Gothic", 26, 200, 400, false},
        // Read at the smaller size of the picture between the bands, the line falls into surer pieces.
        {"RX 5.8GHz CH3", "DejaVu Sans Mono", 29, 180, 500, true},
    };
    for (const Case& c : cases) {
        QImage picture = TextPictures::busyBackground(kPictureSize, 17);
        {
            QPainter painter(&picture);
            QFont font(QString::fromLatin1(c.family));
            font.setPixelSize(c.pixelSize);
            const QFontMetrics metrics(font);
            const int band = metrics.height() + 24;
            painter.fillRect(QRect(0, 0, kPictureSize.width(), band), QColor(0, 0, 0, c.alpha));
            painter.fillRect(QRect(0, kPictureSize.height() - band, kPictureSize.width(), band), QColor(0, 0, 0, c.alpha));
            painter.setFont(font);
            const int top = 12 + metrics.ascent();
            const int bottom = kPictureSize.height() - band + 12 + metrics.ascent();
            painter.setPen(QColor(230, 30, 30));
            painter.drawText(QPoint(60, bottom), QStringLiteral("●REC"));
            painter.setPen(QColor(245, 245, 245));
            painter.drawText(QPoint(900, bottom), QStringLiteral("24FPS"));
            painter.drawText(QPoint(c.x, c.atTop ? top : bottom), QString::fromLatin1(c.text));
        }
        const std::optional<OSDScanFindings> findings = scanOnce(imageToUyvy(picture));
        ASSERT_TRUE(findings.has_value());
        EXPECT_TRUE(findings->link) << c.text << " in " << c.family << " at " << c.pixelSize << " px";
    }
}

// Top bands cut from camera displays over a busy picture ("5.8GHZ  CH 7" in a thin and a narrow font;
// the rest of the picture flat): the band read as a whole gives the line unsurely or in pieces, beside
// a piece read surely ("8"), and each must still start the hold.
TEST_F(OSDRecTriggerRecognitionTest, ReadsLinkStatusOfDisplayBands)
{
    for (const char* name : {"link_top_gothic24", "link_top_narrow38"}) {
        const QImage picture(QStringLiteral(TK_TEST_DATA "/displays/%1.jpg").arg(QLatin1String(name)));
        ASSERT_FALSE(picture.isNull()) << name;
        const std::optional<OSDScanFindings> findings = scanOnce(imageToUyvy(picture));
        ASSERT_TRUE(findings.has_value()) << name;
        EXPECT_TRUE(findings->link) << name;
    }
}
} // namespace

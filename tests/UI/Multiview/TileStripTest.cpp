// The strip: the tab outline, the tabs' places, the pills and the record button's running time.
#include "UI/Multiview/StripTabShape.h"

#include "UI/Multiview/ChannelTile.h"
#include "UI/Multiview/ConnectionPill.h"
#include "UI/Multiview/MultiviewView.h"
#include "UI/Multiview/NamingRecButton.h"
#include "UI/Multiview/TileStrip.h"
#include "UI/Multiview/TriggerPill.h"
#include "UI/UiFixture.h"

#include <QAction>
#include <QEnterEvent>
#include <QTest>
#include <QElapsedTimer>
#include <QTimer>
#include <QVariantAnimation>

namespace {

struct Element {
    QPainterPath::ElementType type;
    QPointF point;
};

QList<Element> elements(const QPainterPath& path)
{
    QList<Element> out;
    for (int i = 0; i < path.elementCount(); ++i) {
        out.append({path.elementAt(i).type, QPointF(path.elementAt(i).x, path.elementAt(i).y)});
    }
    return out;
}

} // namespace

TEST(StripTabShape, OutlinesOfBothSidesFilledAndStroked)
{
    using T = QPainterPath::ElementType;
    const QRectF r(10, 0, 100, 30); // maxX 110, maxY 30; c = 26
    struct Row {
        const char* name;
        StripTabShape shape;
        QList<Element> expected;
    };
    const Row rows[] = {
        {"trailing, filled", {StripTabShape::Side::trailing, 26, false},
         {{T::MoveToElement, {10, 30}}, {T::LineToElement, {10, 0}}, {T::LineToElement, {84, 0}},
          {T::CurveToElement, {98.3, 0}}, {T::CurveToDataElement, {95.7, 30}}, {T::CurveToDataElement, {110, 30}},
          {T::LineToElement, {10, 30}}}},
        {"trailing, outline", {StripTabShape::Side::trailing, 26, true},
         {{T::MoveToElement, {10, 0}}, {T::LineToElement, {84, 0}}, {T::CurveToElement, {98.3, 0}},
          {T::CurveToDataElement, {95.7, 30}}, {T::CurveToDataElement, {110, 30}}}},
        {"leading, filled", {StripTabShape::Side::leading, 26, false},
         {{T::MoveToElement, {110, 30}}, {T::LineToElement, {10, 30}}, {T::CurveToElement, {24.3, 30}},
          {T::CurveToDataElement, {21.7, 0}}, {T::CurveToDataElement, {36, 0}}, {T::LineToElement, {110, 0}},
          {T::LineToElement, {110, 30}}}},
        {"leading, outline", {StripTabShape::Side::leading, 26, true},
         {{T::MoveToElement, {10, 30}}, {T::CurveToElement, {24.3, 30}}, {T::CurveToDataElement, {21.7, 0}},
          {T::CurveToDataElement, {36, 0}}, {T::LineToElement, {110, 0}}}},
    };
    for (const Row& row : rows) {
        const QList<Element> got = elements(row.shape.path(r));
        ASSERT_EQ(got.size(), row.expected.size()) << row.name;
        for (int i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].type, row.expected[i].type) << row.name << " element " << i;
            EXPECT_NEAR(got[i].point.x(), row.expected[i].point.x(), 1e-9) << row.name << " element " << i;
            EXPECT_NEAR(got[i].point.y(), row.expected[i].point.y(), 1e-9) << row.name << " element " << i;
        }
    }
    // A tab narrower than the curve is all curve: no straight top edge.
    const QPainterPath narrow = StripTabShape{StripTabShape::Side::trailing, 26, true}.path(QRectF(0, 0, 20, 30));
    EXPECT_EQ(narrow.elementAt(0).x, 0);
    EXPECT_EQ(narrow.elementAt(1).type, QPainterPath::CurveToElement);
}

TEST(TileStrip, TheRightTabKeepsItsWidthAndTheLeftGetsTheRest)
{
    auto [left, right] = TileStrip::tabFrames(600, 400, 120);
    EXPECT_EQ(left.width(), 400);
    EXPECT_EQ(right, QRect(480, 0, 120, 30));
    std::tie(left, right) = TileStrip::tabFrames(400, 400, 120);
    EXPECT_EQ(left.width(), 400 - 120 - 8);
    EXPECT_EQ(right.width(), 120);
}

TEST(NamingRecButton, ElapsedTimeTable)
{
    const QDateTime start(QDate(2026, 12, 17), QTime(10, 0));
    struct Row {
        qint64 ms;
        const char* expected;
    };
    const Row rows[] = {{0, "00:00"},           {59'900, "00:59"},       {60'000, "01:00"},
                        {3'599'000, "59:59"},   {3'600'000, "1:00:00"}, {36'000'000, "10:00:00"},
                        {-5'000, "00:00"}};
    for (const Row& row : rows) {
        EXPECT_EQ(NamingRecButton::elapsed(start, start.addMSecs(row.ms)), row.expected) << row.ms;
    }
    EXPECT_EQ(NamingRecButton::elapsed(std::nullopt, start), "00:00");
}

class TileStripTest : public UiFixture {};

TEST_F(TileStripTest, PillsAndRecordButtonFollowTheChannel)
{
    CaptureSession& s = sessionWithCameras(1);
    const auto channel = s.channels()[0];
    ChannelTile tile(s, channel, false);
    EXPECT_FALSE(tile.connectionPill()); // SDI only

    // Trigger pill: any automatic kind is on; a click gives manual, the next the camera flag.
    channel->setTriggerKind(TriggerKind::RecRun);
    EXPECT_TRUE(tile.triggerPill()->isOn());
    tile.triggerPill()->click();
    EXPECT_EQ(channel->triggerKind(), TriggerKind::Manual);
    tile.triggerPill()->click();
    EXPECT_EQ(channel->triggerKind(), TriggerKind::CameraFlag);

    // Without a signal the idle button cannot be used.
    EXPECT_FALSE(tile.recordButton()->isEnabled());
    EXPECT_EQ(tile.recordButton()->label(), "STBY");
    giveSignal(0);
    EXPECT_TRUE(tile.recordButton()->isEnabled());
}

TEST_F(TileStripTest, ConnectionPillOnlyForInputsWithBothConnections)
{
    CaptureSession& s = sessionWithCameras(1, true);
    const auto channel = s.channels()[0];
    ChannelTile tile(s, channel, false);
    ASSERT_TRUE(tile.connectionPill());
    EXPECT_TRUE(tile.connectionPill()->sdiAction()->isChecked());
    EXPECT_FALSE(tile.connectionPill()->hdmiAction()->isChecked());
    tile.connectionPill()->hdmiAction()->trigger();
    ASSERT_TRUE(pumpUntil([&] { return channel->connection() == DLInputConnection::HDMI; }));
    EXPECT_TRUE(tile.connectionPill()->hdmiAction()->isChecked());
    EXPECT_FALSE(tile.connectionPill()->sdiAction()->isChecked());
}

// The system's time set back ten minutes and then right again while a take runs: the running time goes
// on second by second, and the button keeps the strip's 60-pixel frame, recording or not.
TEST_F(TileStripTest, TheRunningTimeGoesOnWhateverTheSystemClockDoesInTheStripsFrame)
{
    CaptureSession& s = sessionWithCameras(1);
    const auto channel = s.channels()[0];
    ChannelTile tile(s, channel, false);
    tile.resize(640, 400);
    tile.show();
    giveSignal(0);
    NamingRecButton* button = tile.recordButton();
    EXPECT_TRUE(QTest::qWaitFor([&] { return button->width() == NamingRecButton::kWidth; }, 5000)) << button->width();

    // The steady clock: the take's start on it, steps of the test's own, then, once running, real time on top.
    qint64 base = 0;
    qint64 steady = 0;
    QElapsedTimer running;
    button->setMonotonicClock([&] { return base + steady + (running.isValid() ? running.elapsed() : 0); });
    channel->toggleRecording();
    ASSERT_TRUE(pumpUntil([&] {
        vcard_step(deviceIds[0], 1);
        return channel->isRecording() && channel->recordingStartedSteadyMs();
    }));
    base = *channel->recordingStartedSteadyMs();
    // The system's clock, as the session reads it, as far off as wallOffset (seconds) from the take's start.
    const QDateTime start = clock;
    qint64 wallOffset = 0;
    auto setWall = [&] { clock = start.addSecs(wallOffset); };
    EXPECT_EQ(button->label(), "00:00");
    steady += 1500;
    wallOffset = -600;
    setWall();
    EXPECT_EQ(button->label(), "00:01");
    steady += 600;
    wallOffset = 0;
    setWall();
    EXPECT_EQ(button->label(), "00:02");
    steady += 57'000;
    EXPECT_EQ(button->label(), "00:59");
    EXPECT_EQ(button->sizeHint().width(), NamingRecButton::kWidth);
    EXPECT_TRUE(QTest::qWaitFor([&] { return button->width() == NamingRecButton::kWidth; }, 5000)) << button->width();

    // The button's own timer ticks on every second of the take: the clock set back does not hold it.
    auto* tick = button->findChild<QTimer*>();
    ASSERT_TRUE(tick);
    running.start();
    wallOffset = -600;
    setWall();
    EXPECT_TRUE(tick->isActive());
    EXPECT_LE(tick->remainingTime(), 1000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return button->label() == "01:01"; }, 20'000)) << button->label().toStdString();
    EXPECT_LE(tick->remainingTime(), 1000);

    channel->toggleRecording();
    ASSERT_TRUE(pumpUntil([&] {
        vcard_step(deviceIds[0], 1);
        return !channel->isRecording();
    }));
    EXPECT_EQ(button->label(), "STBY");
    EXPECT_TRUE(QTest::qWaitFor([&] { return button->width() == NamingRecButton::kWidth; }, 5000)) << button->width();
}

// Enlarging a recording camera and going back builds its tile anew: every tile reads the take's start from
// the same steady clock, so the system's time set forward an hour meanwhile moves no running time.
TEST_F(TileStripTest, ATileBuiltAnewShowsTheSameRunningTimeWhateverTheSystemClockDid)
{
    CaptureSession& s = sessionWithCameras(2);
    MultiviewView view(s);
    view.resize(1280, 720);
    view.show();
    giveSignal(0);
    const auto channel = s.channels()[0];
    channel->toggleRecording();
    ASSERT_TRUE(pumpUntil([&] {
        vcard_step(deviceIds[0], 1);
        return channel->isRecording() && channel->recordingStartedSteadyMs();
    }));
    const qint64 start = *channel->recordingStartedSteadyMs();
    auto recordButton = [&]() -> NamingRecButton* {
        for (ChannelTile* tile : view.tiles()) {
            if (tile->channel() == channel) {
                return tile->recordButton();
            }
        }
        return nullptr;
    };
    ASSERT_TRUE(recordButton());
    recordButton()->setMonotonicClock([start] { return start + 33'500; });
    EXPECT_EQ(recordButton()->label(), "00:33");

    clock = clock.addSecs(3600); // the system's time set forward an hour
    for (const std::optional<QUuid> focused : {std::optional<QUuid>(channel->id), std::optional<QUuid>()}) {
        SCOPED_TRACE(focused ? "enlarged" : "back in the grid");
        s.setFocusedChannelID(focused);
        ASSERT_TRUE(pumpUntil([&] { return view.tiles().size() == (focused ? 1 : 2); }));
        NamingRecButton* button = recordButton();
        ASSERT_TRUE(button);
        // On the steady clock as it is: the take started moments ago.
        const QString now = button->label();
        EXPECT_TRUE(now.size() == 5 && now.startsWith("00:")) << now.toStdString();
        button->setMonotonicClock([start] { return start + 33'500; });
        EXPECT_EQ(button->label(), "00:33");
    }
    channel->toggleRecording();
    ASSERT_TRUE(pumpUntil([&] {
        vcard_step(deviceIds[0], 1);
        return !channel->isRecording();
    }));
}

// A take of many hours: the pill keeps its rounded ends and every digit, the button grows for it.
TEST_F(TileStripTest, TheRecordButtonFitsItsRunningTimeAtEveryLengthAndLightsUpOnHover)
{
    CaptureSession& s = sessionWithCameras(1);
    const auto channel = s.channels()[0];
    ChannelTile tile(s, channel, false);
    tile.resize(640, 400);
    tile.show();
    giveSignal(0);
    NamingRecButton* button = tile.recordButton();

    // Hover lights the pill up over 0.12 s; the state itself changes at once.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(button, &enter);
    EXPECT_TRUE(button->isHovering());
    QVariantAnimation* hover = button->hoverAnimation();
    ASSERT_EQ(hover->state(), QAbstractAnimation::Running);
    hover->pause();
    hover->setCurrentTime(0);
    EXPECT_DOUBLE_EQ(button->hoverAmount(), 0.0);
    hover->setCurrentTime(NamingRecButton::kHoverMs / 2);
    EXPECT_GT(button->hoverAmount(), 0.5); // easing out: most of the way at half time
    EXPECT_LT(button->hoverAmount(), 1.0);
    hover->setCurrentTime(NamingRecButton::kHoverMs);
    EXPECT_DOUBLE_EQ(button->hoverAmount(), 1.0);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(button, &leave);
    EXPECT_FALSE(button->isHovering());

    channel->toggleRecording();
    ASSERT_TRUE(pumpUntil([&] {
        vcard_step(deviceIds[0], 1);
        return channel->isRecording() && channel->recordingStartedSteadyMs();
    }));
    const qint64 start = *channel->recordingStartedSteadyMs();
    for (qint64 seconds : {59 * 60 + 59, 3600, 10 * 3600, 99 * 3600 + 59 * 60 + 59}) {
        SCOPED_TRACE(seconds);
        button->setMonotonicClock([start, seconds] { return start + seconds * 1000; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return button->width() == button->sizeHint().width(); }, 5000));
        const QRectF pill = button->pillRect();
        EXPECT_GE(pill.left(), 0);
        EXPECT_LE(pill.right(), button->width());
        EXPECT_GE(button->width(), NamingRecButton::kWidth);
    }
    channel->toggleRecording();
    ASSERT_TRUE(pumpUntil([&] {
        vcard_step(deviceIds[0], 1);
        return !channel->isRecording();
    }));
}

// On-screen-display REC trigger: scan cadence, the reading rules, holds and marks, the colour test and
// the weak hand-back of results, driven by a scripted recogniser.
#include "Trigger/CameraRecFlagTrigger.h"
#include "Trigger/OSDRecTrigger.h"
#include "Trigger/SteppedRecognizer.h"
#include "RecognizerScope.h"

#include "Platform/ImageConversion.h"
#include "Platform/SerialQueue.h"

#include <QFont>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {
constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kWaitMs = 5000;

// Pixel rectangles (top-down) where the frame shows its frame-rate texts, and their recogniser boxes.
const QRect kColouredFpsPixels(20, 300, 120, 40);
// Same size and row as the coloured text, so the two boxes differ only in horizontal position and
// in what is painted there.
const QRect kWhiteFpsPixels(200, 300, 120, 40);
const QRect kEmptyPixels(400, 300, 120, 40);

// Recogniser boxes are fractions of the picture with y counted from the bottom edge, so the
// top-down pixel row is flipped. For the coloured text at (20, 300), 120 by 40 in 640x360, y is
// (360 - 300 - 40) / 360, about 0.056, and the height is about 0.111.
QRectF normalisedBox(const QRect& r, int width = kWidth, int height = kHeight)
{
    return QRectF(double(r.x()) / width, double(height - r.y() - r.height()) / height, double(r.width()) / width,
                  double(r.height()) / height);
}

// The middle of this box lies at 0.05 + 0.02 = 0.07, well under the 0.22 limit below which REC is
// accepted. The top box has its middle at 0.90, where REC would not count but link text does.
const QRectF kLowerBox(0.05, 0.05, 0.1, 0.04);
const QRectF kTopBox(0.05, 0.88, 0.1, 0.04);

// The default confidence of 0.9 clears the 0.3 threshold, so a row that gives only text tests the
// word rules and nothing else.
RecognizedText line(const QString& text, QRectF box = kLowerBox, float confidence = 0.9f)
{
    return RecognizedText{text, confidence, box};
}

void drawText(QPainter& painter, const QRect& where, const QString& text, const QColor& colour)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(where.height() - 8);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(where, Qt::AlignCenter, text);
}

// A dark frame with a coloured "48FPS" and a white "24FPS" in the lower band.
PixelBufferRef displayFrame()
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(QColor(12, 12, 12));
    QPainter painter(&image);
    drawText(painter, kColouredFpsPixels, QStringLiteral("48FPS"), QColor(230, 40, 30));
    drawText(painter, kWhiteFpsPixels, QStringLiteral("24FPS"), QColor(235, 235, 235));
    // Painting has to end before the image is read for the conversion.
    painter.end();
    return imageToUyvy(image);
}

using Scan = std::optional<QList<RecognizedText>>;

// Runs a trigger against a scripted recogniser: a test feeds frames, decides what a started scan
// has read and then looks at the state. Frames, evaluation and destruction go through the channel
// queue, and the test thread waits after each step, so the outcome doesn't depend on timing.
class OSDRecTriggerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        queue = std::make_shared<SerialQueue>(QStringLiteral("capture.channel.0"));
        trigger = OSDRecTrigger::create(queue);
        frame = displayFrame();
    }

    void TearDown() override
    {
        // The trigger is released on its own queue, so this has to be queued before the shutdown.
        // A test that has already reset it merely resets an empty pointer.
        onQueue([this] { trigger.reset(); });
        queue->shutdown();
        queue->waitUntilStopped(kWaitMs);
    }

    // Runs fn on the channel queue, where every trigger call belongs, and waits for it.
    void onQueue(std::function<void()> fn)
    {
        queue->async(std::move(fn));
        ASSERT_TRUE(queue->drain(kWaitMs));
    }

    void feed(FrameAwareTrigger& target, int frames)
    {
        // The block captures the target and the count by reference, which relies on onQueue
        // waiting for it. The same picture is fed each time, because the cadence depends on the
        // number of frames and not on a change in the picture.
        onQueue([&] {
            for (int i = 0; i < frames; ++i) {
                target.didReceiveFrame(frame);
            }
        });
    }

    // Six frames, one scan, its results applied on the queue.
    void scan(FrameAwareTrigger& target, const Scan& results)
    {
        // Six frames complete exactly one sampling period, so the trigger must come in on a period
        // boundary with no scan pending. Successive calls keep that alignment. Finishing the scan
        // only hands the findings over; the drain afterwards lets the queue apply them before
        // anyone asks for the state.
        feed(target, 6);
        ASSERT_EQ(recognizer->pendingCount(), 1);
        ASSERT_TRUE(recognizer->finishNext(results));
        ASSERT_TRUE(queue->drain(kWaitMs));
    }

    TriggerState state(TriggerDetector& target)
    {
        // The answer leaves the block through a local, since onQueue returns nothing. Evaluating
        // without timecode, flag or packets leaves the display as the only evidence.
        TriggerState result = TriggerState::Unknown;
        onQueue([&] { result = target.evaluate(std::nullopt, std::nullopt, {}); });
        return result;
    }

    // Members are initialised in the order declared, so the recogniser has to stand before the
    // scope that installs it. Destruction runs the other way: trigger and queue go before the
    // scope ends.
    std::shared_ptr<SteppedRecognizer> recognizer = std::make_shared<SteppedRecognizer>();
    RecognizerScope installed{recognizer};
    std::shared_ptr<SerialQueue> queue;
    std::shared_ptr<OSDRecTrigger> trigger;
    PixelBufferRef frame;
};

TEST_F(OSDRecTriggerTest, ScansEverySixthFrameAndSkipsWhileAScanIsInFlight)
{
    feed(*trigger, 5);
    EXPECT_EQ(recognizer->pendingCount(), 0);
    feed(*trigger, 1); // frame 6
    ASSERT_EQ(recognizer->pendingCount(), 1);
    // No region is given because link texts count anywhere in the picture, so a scan limited to
    // the lower band would miss them.
    const RecognitionRequest request = recognizer->seenRequests().front();
    EXPECT_EQ(request.level, RecognitionLevel::Fast);
    EXPECT_FALSE(request.regionOfInterest.has_value());

    // Frame 12 is skipped, not postponed: when the scan ends, the next one waits for frame 18. The
    // count goes on during a scan, otherwise the frames below would fall out of step.
    feed(*trigger, 6); // frame 12 falls while frame 6 is still being read
    EXPECT_EQ(recognizer->pendingCount(), 1);
    ASSERT_TRUE(recognizer->finishNext(QList<RecognizedText>{}));
    ASSERT_TRUE(queue->drain(kWaitMs));
    feed(*trigger, 5); // frames 13 to 17
    EXPECT_EQ(recognizer->pendingCount(), 0);
    feed(*trigger, 1); // frame 18
    EXPECT_EQ(recognizer->pendingCount(), 1);

    // A failed recognition also ends the scan: frame 24 scans again.
    ASSERT_TRUE(recognizer->finishNext(std::nullopt));
    ASSERT_TRUE(queue->drain(kWaitMs));
    feed(*trigger, 6);
    EXPECT_EQ(recognizer->pendingCount(), 1);
}

// One row of the rule table: the scans are applied in order to a new trigger, then the state and
// the playback mark are compared. The mark is expected to be false unless a row says otherwise.
struct ScanSequence {
    const char* name;
    std::vector<Scan> scans;
    TriggerState expected;
    bool lastTriggerWasPlay = false;
};

std::vector<Scan> repeated(const Scan& scan, int times)
{
    return std::vector<Scan>(size_t(times), scan);
}

std::vector<Scan> concat(std::initializer_list<std::vector<Scan>> parts)
{
    std::vector<Scan> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

TEST_F(OSDRecTriggerTest, ReadsTheDisplayByItsRules)
{
    const Scan rec = QList{line("REC")};
    const Scan stby = QList{line("STBY")};
    // Three results have to be kept apart: text that matches no rule, a successful reading without
    // any text, and a failed reading, given as nullopt. The last two differ during a hold, where
    // the empty reading uses up a scan and the failed one does not.
    const Scan nothing = QList{line("ISO 800")};
    const Scan empty = QList<RecognizedText>{};
    const Scan link = QList{line("LINK OK", kTopBox)};
    const Scan play = QList{line("PLAY")};
    // The colour is measured in the frame under the box, not taken from the text, so each box must
    // cover the matching text drawn by displayFrame.
    const Scan whiteFps = QList{line("PLAY"), line("24FPS", normalisedBox(kWhiteFpsPixels))};
    const Scan colouredFps = QList{line("PLAY"), line("48FPS", normalisedBox(kColouredFpsPixels))};

    // A link text starts a hold of 14 scans. After 13 REC scans, an empty scan is the 14th and the
    // next REC records; a failed scan doesn't count, so that REC is itself the 14th and is
    // ignored. In the restart row, 10 and then 14 REC scans follow a link text each; without the
    // restart the 15th of these 24 would have recorded. Stopping needs two standby scans, and only
    // REC between them resets the count. The playback mark is set when recording starts and
    // outlasts the stop.
    const std::vector<ScanSequence> rows = {
        {"rec in the lower band", {rec}, TriggerState::Recording},
        {"dot before rec and a timecode after", {QList{line("●REC 00:01:02")}}, TriggerState::Recording},
        {"recording word", {QList{line("Recording")}}, TriggerState::Recording},
        {"record is not a rec word", {QList{line("RECORD")}}, TriggerState::Unknown},
        {"middle exactly at 0.22 is above the band", {QList{line("REC", QRectF(0.1, 0.2, 0.1, 0.04))}},
         TriggerState::Unknown},
        {"middle just below 0.22", {QList{line("REC", QRectF(0.1, 0.19, 0.1, 0.04))}}, TriggerState::Recording},
        {"confidence exactly 0.3 is ignored", {QList{line("REC", kLowerBox, 0.3f)}}, TriggerState::Unknown},
        {"confidence just above 0.3", {QList{line("REC", kLowerBox, 0.31f)}}, TriggerState::Recording},
        {"a failed recognition changes nothing", {std::nullopt}, TriggerState::Unknown},
        {"one standby scan keeps recording", {rec, stby}, TriggerState::Recording},
        {"two standby scans stop", {rec, stby, stby}, TriggerState::Stopped},
        {"rec between the standby scans resets the count", {rec, stby, rec, stby}, TriggerState::Recording},
        {"a scan marking nothing does not reset standby", {rec, stby, nothing, stby}, TriggerState::Stopped},
        {"an empty scan outside a hold changes nothing", {rec, stby, empty, stby}, TriggerState::Stopped},
        {"standby word prefix", {QList{line("STBYMODE")}, QList{line("STBY1")}}, TriggerState::Stopped},
        {"standby spelled out", {QList{line("standby")}, QList{line("STANDBY")}}, TriggerState::Stopped},
        {"rec and standby in one scan count as recording", {QList{line("REC"), line("STBY")}, stby},
         TriggerState::Recording},
        {"rec and play in one scan", {QList{line("PLAY"), line("REC")}}, TriggerState::Recording, false},
        {"play alone is not recording", {play}, TriggerState::Unknown},
        {"playback is not play", {QList{line("PLAYBACK"), line("48FPS", normalisedBox(kColouredFpsPixels))}},
         TriggerState::Unknown},
        {"play with a white frame rate", {whiteFps}, TriggerState::Unknown},
        {"play with a coloured frame rate", {colouredFps}, TriggerState::Recording, true},
        {"coloured frame rate in an earlier scan", {QList{line("48FPS", normalisedBox(kColouredFpsPixels))}, play},
         TriggerState::Recording, true},
        {"a later white frame rate clears the overcrank", {colouredFps, stby, stby, whiteFps}, TriggerState::Stopped,
         true},
        {"white after coloured in one scan wins", {QList{line("PLAY"), line("48FPS", normalisedBox(kColouredFpsPixels)),
                                                         line("24FPS", normalisedBox(kWhiteFpsPixels))}},
         TriggerState::Unknown},
        {"further evidence keeps the first mark", {rec, colouredFps}, TriggerState::Recording, false},
        {"play mark survives until the next start", {colouredFps, rec, stby, stby}, TriggerState::Stopped, true},
        {"a new start after stopping takes the new mark", {colouredFps, stby, stby, rec}, TriggerState::Recording,
         false},
        {"link status holds rec for 14 scans", concat({{link}, repeated(rec, 14)}), TriggerState::Unknown},
        {"rec in the 15th scan after the link text", concat({{link}, repeated(rec, 14), {rec}}),
         TriggerState::Recording},
        {"radio band anywhere in the picture", concat({{QList{line("5.8GHZ", kTopBox)}}, repeated(rec, 14)}),
         TriggerState::Unknown},
        {"standby still counts during a hold", {rec, link, stby, stby}, TriggerState::Stopped},
        {"a link text within a hold starts it again", concat({{link}, repeated(rec, 10), {link}, repeated(rec, 14)}),
         TriggerState::Unknown},
        {"an empty scan shortens the hold", concat({{link}, repeated(rec, 13), {empty}, {rec}}),
         TriggerState::Recording},
        {"a failed scan does not shorten the hold", concat({{link}, repeated(rec, 13), {std::nullopt}, {rec}}),
         TriggerState::Unknown},
        {"link text with rec in one line reads no rec", {QList{line("LINK REC")}}, TriggerState::Unknown},
    };
    for (const ScanSequence& row : rows) {
        SCOPED_TRACE(row.name);
        // Standby counts, holds, the remembered frame-rate colour and the mark all carry over
        // between scans, so a trigger shared by rows would let one row affect the next. The
        // fixture's own trigger gets no frames here and adds no scans.
        std::shared_ptr<OSDRecTrigger> fresh = OSDRecTrigger::create(queue);
        for (const Scan& results : row.scans) {
            scan(*fresh, results);
        }
        EXPECT_EQ(state(*fresh), row.expected);
        bool wasPlay = false;
        onQueue([&] { wasPlay = fresh->lastTriggerWasPlay(); });
        EXPECT_EQ(wasPlay, row.lastTriggerWasPlay);
        onQueue([&] { fresh.reset(); });
    }
}

TEST_F(OSDRecTriggerTest, AScanInFlightDoesNotKeepItsTriggerAlive)
{
    feed(*trigger, 6);
    ASSERT_EQ(recognizer->pendingCount(), 1);
    const std::weak_ptr<OSDRecTrigger> old = trigger;
    onQueue([&] { trigger.reset(); });
    // Expiry while the scan is still pending shows that neither the recogniser nor the waiting
    // callback owns the trigger.
    EXPECT_TRUE(old.expired());
    // The findings arrive for a trigger that no longer exists: dropped on the queue.
    ASSERT_TRUE(recognizer->finishNext(QList{line("REC")}));
    EXPECT_TRUE(queue->drain(kWaitMs));
}

TEST_F(OSDRecTriggerTest, FindingsOfAReplacedTriggerChangeNothing)
{
    std::shared_ptr<TriggerDetector> current = std::make_shared<CameraRecFlagTrigger>(queue);
    // No packet or timecode flag has arrived, so the display decides and the sixth frame starts a
    // scan. The cast is needed because the detector type is held here by its base, while frames go
    // in through FrameAwareTrigger.
    feed(*std::dynamic_pointer_cast<FrameAwareTrigger>(current), 6);
    ASSERT_EQ(recognizer->pendingCount(), 1);

    // The channel replaces its trigger on its queue while the scan is still being read.
    const std::weak_ptr<TriggerDetector> old = current;
    onQueue([&] { current = std::make_shared<CameraRecFlagTrigger>(queue); });
    EXPECT_TRUE(old.expired());

    ASSERT_TRUE(recognizer->finishNext(QList{line("REC")}));
    ASSERT_TRUE(queue->drain(kWaitMs));
    // Had the old scan's REC reached the new trigger, this would read Recording.
    EXPECT_EQ(state(*current), TriggerState::Unknown);

    // The new trigger samples on its own count and is not blocked by the old scan.
    feed(*std::dynamic_pointer_cast<FrameAwareTrigger>(current), 6);
    // The old scan was finished above, so the one pending now was started by the new trigger.
    EXPECT_EQ(recognizer->pendingCount(), 1);
    onQueue([&] { current.reset(); });
}

TEST_F(OSDRecTriggerTest, CameraFlagTriggerReportsPlaybackOnlyWhileTheDisplayDecides)
{
    auto cameraFlag = std::make_shared<CameraRecFlagTrigger>(queue);
    EXPECT_EQ(state(*cameraFlag), TriggerState::Unknown); // source: the on-screen display
    scan(*cameraFlag, QList{line("PLAY"), line("48FPS", normalisedBox(kColouredFpsPixels))});
    bool wasPlay = false;
    EXPECT_EQ(state(*cameraFlag), TriggerState::Recording);
    onQueue([&] { wasPlay = cameraFlag->lastTriggerWasPlay(); });
    EXPECT_TRUE(wasPlay);

    // Every payload byte is 0x02, so the eleventh, which carries the flag, has its recording bit
    // set.
    const DLAncPacket flag{0x52, 0x4D, QByteArray(11, '\x02')};
    onQueue([&] {
        // The returned state is not needed: the call is made so that the packet takes over from
        // the display. From then on the playback mark must read false, although the display had
        // reported playback just before.
        cameraFlag->evaluate(std::nullopt, std::nullopt, {flag});
        wasPlay = cameraFlag->lastTriggerWasPlay();
    });
    EXPECT_FALSE(wasPlay);
    onQueue([&] { cameraFlag.reset(); });
}

// Digits, punctuation and symbols separate words and are dropped, while Hangul counts as letters.
// This is why "STBY1" still gives a standby word and "●REC" a plain REC.
TEST(OSDRecTriggerHelpers, SplitsWordsAtEveryNonLetter)
{
    const struct {
        QString text;
        QStringList words;
    } rows[] = {
        {"●REC 00:01:02", {"REC"}},
        {"23.98FPS", {"FPS"}},
        {"STBY1", {"STBY"}},
        {"  ", {}},
        {"TC-IN: A·B", {"TC", "IN", "A", "B"}},
        {"녹화중 REC", {"녹화중", "REC"}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(OSDRecTrigger::words(row.text), row.words) << row.text.toStdString();
    }
}

// Words must match whole, so "POORLY" and "GHZA" fail where "POOR" and "GHZ" pass. "2.4 GH2"
// covers a Z read as the digit 2.
TEST(OSDRecTriggerHelpers, TellsLinkStatusTexts)
{
    const struct {
        const char* text;
        bool link;
    } rows[] = {
        {"LINK OK", true},          {"RECEIVER 2", true},  {"NO SIGNAL", true}, {"POOR", true},
        {"SEARCHING...", true},     {"PAIRING", true},     {"5.8GHZ", true},    {"2.4 GH2", true},
        {"CH1 5805MHZ", true},      {"GHZ BAND", true},    {"REC", false},      {"STBY 24FPS", false},
        {"RECORDING", false},       {"POORLY", false},     {"CH GHZA", false},  {"", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(OSDRecTrigger::isLinkStatusText(QString::fromUtf8(row.text)), row.link) << row.text;
    }
}

TEST(OSDRecTriggerHelpers, TellsColouredFrameRateTextFromWhite)
{
    // The box reaching outside runs from -0.05 to about 0.111 of the height, which is pixel row
    // 320 down past the bottom edge at 360. Clipped to the picture, it still holds the lower half
    // of the red text. The boxes 4 pixels wide or 3 pixels high have nothing left after the inset
    // and must give false, as must one wholly outside.
    const PixelBufferRef frame = displayFrame();
    const QRectF coloured = normalisedBox(kColouredFpsPixels);
    const struct {
        const char* name;
        QRectF box;
        bool coloured;
    } rows[] = {
        {"red text", coloured, true},
        {"white text", normalisedBox(kWhiteFpsPixels), false},
        {"near-black background", normalisedBox(kEmptyPixels), false},
        {"box reaching outside the picture", QRectF(coloured.x(), -0.05, coloured.width(), coloured.height() + 0.05),
         true},
        {"narrower than the inset", QRectF(coloured.x(), coloured.y(), 4.0 / kWidth, coloured.height()), false},
        {"lower than the inset", QRectF(coloured.x(), coloured.y(), coloured.width(), 3.0 / kHeight), false},
        {"wholly outside", QRectF(1.5, 1.5, 0.1, 0.1), false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(OSDRecTrigger::isFpsColorNonWhite(*frame, row.box), row.coloured) << row.name;
    }

    // Grey text is not coloured; a dim but saturated colour still is.
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    // The colours swap places compared with displayFrame: the first position is now grey, with
    // equal channels, and the second is green. The answer therefore has to follow the pixels and
    // not the position.
    drawText(painter, kColouredFpsPixels, QStringLiteral("25FPS"), QColor(128, 128, 128));
    drawText(painter, kWhiteFpsPixels, QStringLiteral("50FPS"), QColor(40, 160, 60));
    painter.end();
    const PixelBufferRef second = imageToUyvy(image);
    EXPECT_FALSE(OSDRecTrigger::isFpsColorNonWhite(*second, normalisedBox(kColouredFpsPixels)));
    EXPECT_TRUE(OSDRecTrigger::isFpsColorNonWhite(*second, normalisedBox(kWhiteFpsPixels)));
}
} // namespace

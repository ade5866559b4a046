// The slate reader: its label patterns and summary on scripted recogniser lines, and real readings of
// rendered and committed slate pictures.
#include "Capture/SlateDetector.h"
#include "Capture/ScriptedRecognizer.h"
#include "Platform/TesseractRecognizer.h"
#include "Platform/TextPictures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <condition_variable>

namespace {

struct Reading {
    bool called = false;
    int calls = 0;
    std::optional<SlateInfo> info;
    std::thread::id threadId;
};

Reading detectAndWait(PixelBufferRef frame)
{
    std::mutex mutex;
    std::condition_variable done;
    Reading reading;
    SlateDetector().detect(std::move(frame), [&](std::optional<SlateInfo> info) {
        std::lock_guard lock(mutex);
        reading.info = std::move(info);
        reading.threadId = std::this_thread::get_id();
        reading.called = true;
        ++reading.calls;
        done.notify_all();
    });
    std::unique_lock lock(mutex);
    done.wait_for(lock, std::chrono::seconds(20), [&] { return reading.called; });
    return reading;
}

Reading detectScripted(std::optional<QList<RecognizedText>> answer)
{
    auto fake = std::make_shared<ScriptedRecognizer>(std::move(answer));
    TextRecognizer::setShared(fake);
    Reading reading = detectAndWait(PixelBufferRef::makeStandalone(64, 36));
    TextRecognizer::setShared(nullptr);
    return reading;
}

std::optional<QString> none() { return std::nullopt; }
std::optional<QString> text(const char* value) { return QString::fromUtf8(value); }

struct ParseCase {
    const char* name;
    QStringList lines;
    bool expectSlate;
    SlateInfo expected;
};

class SlateParse : public ::testing::TestWithParam<ParseCase> {};

} // namespace

TEST_P(SlateParse, ReadsFieldsFromLines)
{
    const ParseCase& c = GetParam();
    const Reading reading = detectScripted(ScriptedRecognizer::lines(c.lines));
    ASSERT_TRUE(reading.called);
    ASSERT_EQ(reading.info.has_value(), c.expectSlate);
    if (c.expectSlate) {
        EXPECT_EQ(reading.info->scene, c.expected.scene);
        EXPECT_EQ(reading.info->take, c.expected.take);
        EXPECT_EQ(reading.info->camera, c.expected.camera);
        EXPECT_EQ(reading.info->roll, c.expected.roll);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Labels, SlateParse,
    ::testing::Values(
        ParseCase{"SceneTakeCam", {"SCENE 12A", "TAKE 3", "CAM B"}, true, {text("12A"), text("3"), text("B"), none()}},
        ParseCase{"ShortLabels", {"SC: 5", "TK 2"}, true, {text("5"), text("2"), none(), none()}},
        ParseCase{"ShortSceneNeedsSeparator", {"SC5", "TAKE 1"}, false, {}},
        ParseCase{"SceneWithoutSeparator", {"SCENE5", "TAKE 1"}, true, {text("5"), text("1"), none(), none()}},
        ParseCase{"LabelAboveValue", {"SCENE", "12", "TAKE", "4"}, true, {text("12"), text("4"), none(), none()}},
        ParseCase{"LowerCase", {"scene 9", "take 7", "roll a12"}, true, {text("9"), text("7"), none(), text("A12")}},
        ParseCase{"SceneWithoutTake", {"SCENE 4"}, false, {}},
        ParseCase{"TakeWithoutScene", {"TAKE 4"}, false, {}},
        // A digit after CAMERA is no camera letter (not the E of ERA).
        ParseCase{"CameraDigitIsNoLetter", {"SCENE 3", "TAKE 1", "CAMERA 1"}, true, {text("3"), text("1"), none(), none()}},
        ParseCase{"CameraWordAndLetter", {"SCENE 3", "TAKE 1", "CAMERA B"}, true, {text("3"), text("1"), text("B"), none()}},
        ParseCase{"CameraLabelThenRoll", {"SCENE 3", "TAKE 1", "CAMERA", "ROLL 7"}, true, {text("3"), text("1"), none(), text("7")}},
        ParseCase{"CamWithColon", {"SC 8", "TK 11", "CAM: C"}, true, {text("8"), text("11"), text("C"), none()}},
        // SC inside a word is no scene label.
        ParseCase{"ScInsideWord", {"DISC 2", "TAKE 6"}, false, {}},
        ParseCase{"ScInsideWordThenScene", {"DISC 2", "SCENE 14", "TAKE 6"}, true, {text("14"), text("6"), none(), none()}},
        ParseCase{"TkInsideWord", {"SCENE 2", "OUTTK 6"}, false, {}},
        ParseCase{"RollInsideWord", {"SCENE 2", "TAKE 6", "PAYROLL 9"}, true, {text("2"), text("6"), none(), none()}},
        ParseCase{"FirstMatchWins", {"SCENE 1", "TAKE 2", "SCENE 9", "TAKE 8"}, true, {text("1"), text("2"), none(), none()}},
        ParseCase{"NothingRead", {}, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SlateDetector, FailedRecognitionGivesNothingOnceOffTheCallersThread)
{
    const Reading reading = detectScripted(std::nullopt);
    ASSERT_TRUE(reading.called);
    EXPECT_EQ(reading.calls, 1);
    EXPECT_FALSE(reading.info.has_value());
    EXPECT_NE(reading.threadId, std::this_thread::get_id());
}

TEST(SlateDetector, AsksForAccurateWholePicture)
{
    auto fake = std::make_shared<ScriptedRecognizer>(QList<RecognizedText>{});
    TextRecognizer::setShared(fake);
    detectAndWait(PixelBufferRef::makeStandalone(64, 36));
    TextRecognizer::setShared(nullptr);
    ASSERT_EQ(fake->requests().size(), 1u);
    EXPECT_EQ(fake->requests()[0].level, RecognitionLevel::Accurate);
    EXPECT_FALSE(fake->requests()[0].regionOfInterest.has_value());
}

TEST(SlateInfo, SummaryText)
{
    struct Case {
        SlateInfo info;
        QString expected;
    } cases[] = {
        {{text("12A"), text("3"), text("B"), text("7")}, QStringLiteral("S12A · T3 · CAM B")},
        {{text("5"), text("2"), none(), none()}, QStringLiteral("S5 · T2")},
        {{none(), text("4"), none(), none()}, QStringLiteral("T4")},
        {{none(), none(), text("A"), none()}, QStringLiteral("CAM A")},
        {{none(), none(), none(), text("R1")}, QStringLiteral("슬레이트 감지됨")},
        {{}, QStringLiteral("슬레이트 감지됨")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.info.summaryText(), c.expected);
    }
}

// A clapperboard held up in a 1080p frame of a busy scene is read by the real recogniser.
TEST(SlateDetector, ReadsRenderedSlateIn1080pFrame)
{
    TextRecognizer::setShared(nullptr);
    struct Case {
        TextPictures::Slate slate;
        quint32 seed;
    } cases[] = {
        {{QStringLiteral("12A"), QStringLiteral("14"), false}, 31},
        {{QStringLiteral("27"), QStringLiteral("22"), true}, 4},
    };
    for (const Case& c : cases) {
        const QImage picture = TextPictures::slateInPicture(c.slate, QSize(1920, 1080), c.seed);
        const Reading reading = detectAndWait(imageToUyvy(picture));
        ASSERT_TRUE(reading.called);
        ASSERT_TRUE(reading.info.has_value()) << qPrintable(c.slate.scene) << " seed " << c.seed;
        EXPECT_EQ(reading.info->scene, c.slate.scene);
        EXPECT_EQ(reading.info->take, c.slate.take);
    }
}

// Photographed-looking slates committed under tests/data/slates: "<scene>_<take>_<name>.jpg".
TEST(SlateDetector, ReadsCommittedSlatePictures)
{
    TextRecognizer::setShared(nullptr);
    const QDir folder(QStringLiteral(TK_TEST_DATA "/slates"));
    const QStringList files = folder.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 3);
    for (const QString& file : files) {
        const QStringList parts = file.split(u'_');
        ASSERT_GE(parts.size(), 3) << qPrintable(file);
        const QImage picture(folder.filePath(file));
        ASSERT_FALSE(picture.isNull()) << qPrintable(file);
        const Reading reading = detectAndWait(imageToUyvy(picture));
        ASSERT_TRUE(reading.info.has_value()) << qPrintable(file);
        EXPECT_EQ(reading.info->scene, parts[0]) << qPrintable(file);
        EXPECT_EQ(reading.info->take, parts[1]) << qPrintable(file);
    }
}

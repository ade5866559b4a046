// The slate reader: its label patterns and summary on scripted recogniser lines, and real readings of
// rendered and committed slate pictures.
#include "Capture/SlateDetector.h"
#include "Capture/CannedRecognizer.h"
#include "Capture/ScanWait.h"
#include "RecognizerScope.h"
#include "Vision/TesseractRecognizer.h"
#include "Vision/TextPictures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>


namespace {

using Reading = ScanReading<SlateInfo>;

Reading detectAndWait(PixelBufferRef frame) { return detectAndWait<SlateInfo>(SlateDetector(), std::move(frame)); }

// A committed picture's reading, with its file name's parts (what the board shows, split at "_").
struct PictureReading {
    QString file;
    QStringList parts;
    Reading reading;
};

// Reads every picture of folder under tests/data that matches patterns, at least least of them.
std::vector<PictureReading> readCommittedPictures(const QString& folder, const QStringList& patterns, int least)
{
    const QDir dir(QStringLiteral(TK_TEST_DATA "/") + folder);
    const QStringList files = dir.entryList(patterns, QDir::Files, QDir::Name);
    EXPECT_GE(files.size(), least) << qPrintable(dir.path());
    std::vector<PictureReading> readings;
    for (const QString& file : files) {
        const QImage picture(dir.filePath(file));
        EXPECT_FALSE(picture.isNull()) << qPrintable(file);
        if (!picture.isNull()) {
            readings.push_back({file, file.split(u'_'), detectAndWait(imageToUyvy(picture))});
            EXPECT_TRUE(readings.back().reading.called) << qPrintable(file);
        }
    }
    return readings;
}

Reading detectScripted(std::optional<QList<RecognizedText>> answer)
{
    RecognizerScope scope(std::make_shared<CannedRecognizer>(std::move(answer)));
    return detectAndWait(PixelBufferRef::makeStandalone(64, 36));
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
    const Reading reading = detectScripted(CannedRecognizer::lines(c.lines));
    ASSERT_TRUE(reading.called);
    ASSERT_EQ(reading.value.has_value(), c.expectSlate);
    if (c.expectSlate) {
        EXPECT_EQ(reading.value->scene, c.expected.scene);
        EXPECT_EQ(reading.value->take, c.expected.take);
        EXPECT_EQ(reading.value->camera, c.expected.camera);
        EXPECT_EQ(reading.value->roll, c.expected.roll);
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

// Labels side by side with their values underneath, each read as a line of its own in the recogniser's
// reading order (a row of labels, then a row of values): every label takes the value below it or right
// of it, never the next label. Boxes are normalised, origin bottom-left.
TEST(SlateDetector, LabelsTakeTheValueBelowOrRightOfThem)
{
    auto at = [](const char* text, double x, double y, double w = 0.08, double h = 0.04) {
        return RecognizedText{QString::fromUtf8(text), 0.9f, QRectF(x, y, w, h)};
    };
    struct Case {
        const char* name;
        QList<RecognizedText> lines;
        SlateInfo expected;
    } cases[] = {
        {"RowOfLabelsOverRowOfValues",
         {at("SCENE", 0.20, 0.70), at("TAKE", 0.45, 0.70), at("ROLL", 0.70, 0.70), at("12A", 0.21, 0.55, 0.10, 0.08),
          at("3", 0.47, 0.55, 0.03, 0.08), at("7", 0.72, 0.55, 0.03, 0.08)},
         {text("12A"), text("3"), none(), text("7")}},
        {"ValuesRightOfLabels",
         {at("SCENE", 0.20, 0.70), at("TAKE", 0.20, 0.60), at("CAM", 0.20, 0.50), at("4B", 0.32, 0.695, 0.06, 0.05),
          at("31", 0.32, 0.595, 0.05, 0.05), at("B", 0.32, 0.495, 0.03, 0.05)},
         {text("4B"), text("31"), text("B"), none()}},
        // Of a value below and one to the right, the nearer one; unsure lines are no values.
        {"NearestConfidentValueWins",
         {at("TAKE", 0.20, 0.70), at("SCENE", 0.45, 0.70), at("5", 0.21, 0.55, 0.03, 0.06), at("9", 0.55, 0.70, 0.03, 0.04),
          at("77", 0.47, 0.50, 0.05, 0.06), RecognizedText{QStringLiteral("8"), 0.2f, QRectF(0.29, 0.70, 0.03, 0.04)}},
         {text("9"), text("5"), none(), none()}},
        // Lines that are not bare labels keep the recogniser's order.
        {"WholeLinesUnchanged",
         {at("SCENE 12", 0.2, 0.8, 0.2), at("TAKE 2", 0.2, 0.7, 0.2), at("PROD. NIGHT", 0.2, 0.6, 0.3)},
         {text("12"), text("2"), none(), none()}},
    };
    for (const Case& c : cases) {
        const Reading reading = detectScripted(c.lines);
        ASSERT_TRUE(reading.value.has_value()) << c.name;
        EXPECT_EQ(reading.value->summaryText(), c.expected.summaryText()) << c.name;
        EXPECT_EQ(reading.value->roll, c.expected.roll) << c.name;
    }
}

TEST(SlateDetector, FailedRecognitionGivesNothingOnceOffTheCallersThread)
{
    const Reading reading = detectScripted(std::nullopt);
    ASSERT_TRUE(reading.called);
    EXPECT_EQ(reading.calls, 1);
    EXPECT_FALSE(reading.value.has_value());
    EXPECT_NE(reading.threadId, std::this_thread::get_id());
}

TEST(SlateDetector, AsksForAccurateWholePicture)
{
    auto fake = std::make_shared<CannedRecognizer>(QList<RecognizedText>{});
    {
        RecognizerScope scope(fake);
        detectAndWait(PixelBufferRef::makeStandalone(64, 36));
    }
    ASSERT_EQ(fake->requests().size(), 1u);
    EXPECT_EQ(fake->requests()[0].level, RecognitionLevel::Accurate);
    EXPECT_FALSE(fake->requests()[0].regionOfInterest.has_value());
    // The recogniser is asked to read the board's labels and pair them with their values.
    for (const char* label : {"SCENE", "SC", "TAKE", "TK", "ROLL", "CAM", "CAMERA"}) {
        EXPECT_TRUE(fake->requests()[0].labels.contains(QString::fromUtf8(label))) << label;
    }
    EXPECT_EQ(fake->requests()[0].numberLabels, (QStringList{QStringLiteral("TAKE"), QStringLiteral("TK")}));
    EXPECT_EQ(fake->requests()[0].letterLabels, (QStringList{QStringLiteral("CAM"), QStringLiteral("CAMERA")}));
}

// What two scans agree on: scene and take both alike, or nothing; the camera and roll only where both
// show the same.
TEST(SlateInfo, TwoScansAgreeOnSceneAndTake)
{
    struct Case {
        const char* name;
        SlateInfo first;
        SlateInfo second;
        std::optional<SlateInfo> expected;
    } cases[] = {
        {"Alike", {text("12A"), text("3"), text("B"), text("7")}, {text("12A"), text("3"), text("B"), text("7")},
         SlateInfo{text("12A"), text("3"), text("B"), text("7")}},
        {"DoubledDigit", {text("12A"), text("3"), none(), none()}, {text("12A"), text("33"), none(), none()}, std::nullopt},
        {"OtherScene", {text("31"), text("4"), none(), none()}, {text("37"), text("4"), none(), none()}, std::nullopt},
        {"CameraAndRollDiffer", {text("5"), text("2"), text("B"), text("A012")}, {text("5"), text("2"), text("D"), none()},
         SlateInfo{text("5"), text("2"), none(), none()}},
        {"NoTake", {text("5"), none(), none(), none()}, {text("5"), none(), none(), none()}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(agreedSlate(c.first, c.second), c.expected) << c.name;
        EXPECT_EQ(agreedSlate(c.second, c.first), c.expected) << c.name;
    }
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
    RecognizerScope scope; // the real recogniser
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
        ASSERT_TRUE(reading.value.has_value()) << qPrintable(c.slate.scene) << " seed " << c.seed;
        EXPECT_EQ(reading.value->scene, c.slate.scene);
        EXPECT_EQ(reading.value->take, c.slate.take);
    }
}

// A one-digit take ("TAKE 3") and a board with its labels in one row and values underneath, read by
// the real recogniser.
TEST(SlateDetector, ReadsLoneDigitsAndLabelsSideBySide)
{
    RecognizerScope scope; // the real recogniser
    {
        const QImage picture = TextPictures::slateInPicture({QStringLiteral("12A"), QStringLiteral("3"), false},
                                                            QSize(1920, 1080), 3);
        const Reading reading = detectAndWait(imageToUyvy(picture));
        ASSERT_TRUE(reading.called);
        ASSERT_TRUE(reading.value.has_value());
        EXPECT_EQ(reading.value->scene, QStringLiteral("12A"));
        EXPECT_EQ(reading.value->take, QStringLiteral("3"));
    }
    {
        QImage picture = TextPictures::busyBackground(QSize(1920, 1080), 17);
        QPainter painter(&picture);
        painter.fillRect(QRect(420, 300, 1080, 480), QColor(238, 238, 232));
        painter.end();
        const QColor ink(20, 20, 25);
        const QString family = QStringLiteral("DejaVu Sans");
        TextPictures::drawLabels(picture, {{QStringLiteral("SCENE"), {480, 340}, 44, ink, family, true},
                                           {QStringLiteral("TAKE"), {860, 340}, 44, ink, family, true},
                                           {QStringLiteral("ROLL"), {1200, 340}, 44, ink, family, true},
                                           {QStringLiteral("12A"), {490, 480}, 110, ink, family, true},
                                           {QStringLiteral("3"), {890, 480}, 110, ink, family, true},
                                           {QStringLiteral("7"), {1230, 480}, 110, ink, family, true}});
        const Reading reading = detectAndWait(imageToUyvy(picture));
        ASSERT_TRUE(reading.called);
        ASSERT_TRUE(reading.value.has_value());
        EXPECT_EQ(reading.value->scene, QStringLiteral("12A"));
        EXPECT_EQ(reading.value->take, QStringLiteral("3"));
        EXPECT_EQ(reading.value->roll, QStringLiteral("7"));
    }
}

// Boards that show other numbers where a value could be looked for: a date right beside the take, a
// date alone where the take should stand, a time in the next cell. Whatever is read, no field is ever
// given a value the board does not show there: not the date's digits run together ("12117126"), not the
// time, not the date's number.
TEST(SlateDetector, ReadsNumbersBesideOrInsteadOfAValueNeverAsTheValue)
{
    RecognizerScope scope; // the real recogniser
    const QColor ink(20, 20, 25);
    const QString family = QStringLiteral("DejaVu Sans");
    struct Case {
        const char* name;
        std::vector<TextPictures::Label> writing;
    } cases[] = {
        {"DateBesideTheTake",
         {{QStringLiteral("SCENE"), {480, 330}, 40, ink, family, true},
          {QStringLiteral("14"), {760, 310}, 90, ink, family, true},
          {QStringLiteral("TAKE"), {480, 470}, 40, ink, family, true},
          {QStringLiteral("5"), {760, 450}, 90, ink, family, true},
          {QStringLiteral("12/17/26"), {830, 480}, 46, ink, family, false}}},
        {"DateForTheTake",
         {{QStringLiteral("SCENE"), {480, 330}, 40, ink, family, true},
          {QStringLiteral("14"), {760, 310}, 90, ink, family, true},
          {QStringLiteral("TAKE"), {480, 470}, 40, ink, family, true},
          {QStringLiteral("12/17/26"), {760, 470}, 56, ink, family, true}}},
        {"TimeInTheNextCell",
         {{QStringLiteral("SCENE"), {480, 330}, 40, ink, family, true},
          {QStringLiteral("23:17"), {1130, 320}, 56, ink, family, true},
          {QStringLiteral("TAKE"), {480, 470}, 40, ink, family, true},
          {QStringLiteral("5"), {760, 450}, 90, ink, family, true}}},
    };
    for (const Case& c : cases) {
        QImage picture = TextPictures::busyBackground(QSize(1920, 1080), 23);
        {
            QPainter painter(&picture);
            painter.fillRect(QRect(420, 260, 1080, 420), QColor(238, 238, 232));
            painter.setPen(QPen(ink, 4));
            painter.drawLine(1080, 260, 1080, 680); // the wall of the cells at the right
        }
        TextPictures::drawLabels(picture, c.writing);
        const Reading reading = detectAndWait(imageToUyvy(picture));
        ASSERT_TRUE(reading.called) << c.name;
        if (reading.value) {
            EXPECT_EQ(reading.value->scene, QStringLiteral("14")) << c.name;
            EXPECT_EQ(reading.value->take, QStringLiteral("5")) << c.name;
            EXPECT_EQ(reading.value->roll, std::nullopt) << c.name;
            EXPECT_EQ(reading.value->camera, std::nullopt) << c.name;
        }
    }
}

// Photographed-looking slates committed under tests/data/slates: "<scene>_<take>_<look>.jpg", and boards
// that must give no slate (no take, no scene, a page of text): "none_none_<look>.jpg". The generated
// ones (bench/slates, fixed seeds) show a fault each: "#" before the values, a row of labels over a row
// of values, "SC"/"TK", a rough hand with a lone "1", a board cluttered with a date beside the take, a
// time and numbers in cells of their own and a title with a number, light writing on a dark board, a dark green board
// hardly darker than the grey scene round it, a big dark board turned a little (its outline's hull also
// gives a twisted quadrilateral, which must not be taken for it), short lengths of rules read as words
// beside lone values; the virtual card's slate over its test signal, whose dark ramp runs into the
// board's corner (a PNG: JPEG hides that).
TEST(SlateDetector, ReadsCommittedSlatePictures)
{
    RecognizerScope scope; // the real recogniser
    for (const auto& [file, parts, reading] :
         readCommittedPictures(QStringLiteral("slates"), {QStringLiteral("*.jpg"), QStringLiteral("*.png")}, 8)) {
        ASSERT_GE(parts.size(), 3) << qPrintable(file);
        if (parts[0] == QStringLiteral("none")) {
            EXPECT_FALSE(reading.value.has_value()) << qPrintable(file) << " read " << qPrintable(reading.value->summaryText());
            continue;
        }
        ASSERT_TRUE(reading.value.has_value()) << qPrintable(file);
        EXPECT_EQ(reading.value->scene, parts[0]) << qPrintable(file);
        EXPECT_EQ(reading.value->take, parts[1]) << qPrintable(file);
    }
}

// Boards that were once read with a wrong value, committed under tests/data/slates-misread as
// "<scene>_<take>_<roll>_<camera>_<look>.jpg" (camera "none" where the board shows none): a roll taken
// from the title under a rule, below and to the right of its label; "105" read as "10" where the layout
// left its last digit unread; "17" read as "7"; a roll read over its own ink and the next cell's number;
// a big roll that joined the line of the small writing above it, so that the label took the lens beyond
// it; a "C" of dots read as a "0", open at its side; a rough "C" read as a "G"; a big italic "10" whose
// "0" stands apart, read as the letter "O" beside a sure "1"; a rough "105" whose "0" and "5" touch,
// read as "16" (and by the reader before it as "10"). No field given differs from the board's,
// and the plainest boards, which a person reads at once, are read.
TEST(SlateDetector, BoardsOnceMisreadGiveNoWrongValue)
{
    RecognizerScope scope; // the real recogniser
    const QStringList readAtOnce = {QStringLiteral("overlapping.jpg"), QStringLiteral("joinedline.jpg")};
    int read = 0;
    for (const auto& [file, parts, reading] : readCommittedPictures(QStringLiteral("slates-misread"), {QStringLiteral("*.jpg")}, 9)) {
        ASSERT_EQ(parts.size(), 5) << qPrintable(file);
        const auto shown = [&](qsizetype field) {
            return parts[field] == QStringLiteral("none") ? std::nullopt : std::optional<QString>(parts[field]);
        };
        if (readAtOnce.contains(parts[4])) {
            EXPECT_TRUE(reading.value.has_value()) << qPrintable(file) << " is read at once";
        }
        if (!reading.value) {
            continue;
        }
        ++read;
        EXPECT_EQ(reading.value->scene, shown(0)) << qPrintable(file);
        EXPECT_EQ(reading.value->take, shown(1)) << qPrintable(file);
        EXPECT_TRUE(!reading.value->roll || reading.value->roll == shown(2))
            << qPrintable(file) << " roll " << qPrintable(reading.value->roll.value_or(QString()));
        EXPECT_TRUE(!reading.value->camera || reading.value->camera == shown(3))
            << qPrintable(file) << " camera " << qPrintable(reading.value->camera.value_or(QString()));
    }
    EXPECT_GE(read, int(readAtOnce.size()));
}

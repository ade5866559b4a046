// The camera-letter reader: its rules on scripted recogniser lines, and real readings of a rendered
// camera output.
#include "Capture/CameraIDDetector.h"
#include "Capture/CannedRecognizer.h"
#include "Capture/ScanWait.h"
#include "RecognizerScope.h"
#include "Vision/TextPictures.h"

#include <gtest/gtest.h>


namespace {

using Reading = ScanReading<QString>;

Reading detectAndWait(PixelBufferRef frame) { return detectAndWait<QString>(CameraIDDetector(), std::move(frame)); }

RecognizedText line(const char* text, float confidence = 0.9f, double left = 0.05, std::optional<float> least = {})
{
    return {QString::fromUtf8(text), confidence, QRectF(left, 0.03, 0.05, 0.04), least.value_or(confidence)};
}

struct LetterCase {
    const char* name;
    QList<RecognizedText> lines;
    std::optional<QString> expected;
};

class CameraLetter : public ::testing::TestWithParam<LetterCase> {};

} // namespace

TEST_P(CameraLetter, FollowsLetterRules)
{
    const LetterCase& c = GetParam();
    RecognizerScope scope(std::make_shared<CannedRecognizer>(c.lines));
    const Reading reading = detectAndWait(PixelBufferRef::makeStandalone(64, 36));
    ASSERT_TRUE(reading.called);
    EXPECT_EQ(reading.value, c.expected);
    EXPECT_NE(reading.threadId, std::this_thread::get_id());
}

INSTANTIATE_TEST_SUITE_P(
    Rules, CameraLetter,
    ::testing::Values(
        LetterCase{"OneLetter", {line("B")}, QStringLiteral("B")},
        LetterCase{"TwoLetters", {line("AB")}, QStringLiteral("AB")},
        LetterCase{"ThreeLetters", {line("ABC")}, std::nullopt},
        LetterCase{"Underscore", {line("A_001")}, QStringLiteral("A")},
        LetterCase{"SpaceAndNumber", {line("A 001")}, QStringLiteral("A")},
        LetterCase{"SpacesRunTogether", {line("C   12")}, QStringLiteral("C")},
        LetterCase{"SecondPartNotNumeric", {line("A CAM")}, std::nullopt},
        LetterCase{"LowerCase", {line("a")}, std::nullopt},
        LetterCase{"TrimmedSpacesAndTabs", {line(" \tD ")}, QStringLiteral("D")},
        // A line read at 0.3 or less is skipped and the next one may decide; one just above decides, and
        // is too unsure to report.
        LetterCase{"ConfidenceAtThresholdSkipped", {line("B", 0.3f), line("A", 0.9f, 0.3)}, QStringLiteral("A")},
        LetterCase{"ConfidenceJustAboveDecidesUnsure", {line("B", 0.31f), line("A", 0.9f, 0.3)}, std::nullopt},
        LetterCase{"LeftmostDecides", {line("B", 0.9f, 0.30), line("A", 0.9f, 0.10)}, QStringLiteral("A")},
        LetterCase{"EqualEdgesKeepOrder", {line("C", 0.9f, 0.10), line("D", 0.9f, 0.10)}, QStringLiteral("C")},
        LetterCase{"InvalidLeftThenValid", {line("ISO", 0.9f, 0.05), line("E_002", 0.9f, 0.2)}, QStringLiteral("E")},
        LetterCase{"NothingRead", {}, std::nullopt},
        // A line read surely whose least sure character is unsure: the letter is not reported, and the
        // letters right of it are not asked instead.
        LetterCase{"UnsureCharacter", {line("B 001", 0.9f, 0.05, 0.6f)}, std::nullopt},
        LetterCase{"UnsureLetterHidesTheNext", {line("B", 0.9f, 0.05, 0.7f), line("A", 0.9f, 0.3)}, std::nullopt},
        LetterCase{"SureCharactersJustAbove", {line("D_002", 0.9f, 0.05, 0.71f)}, QStringLiteral("D")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CameraIDDetector, FailedRecognitionGivesNothing)
{
    RecognizerScope scope(std::make_shared<CannedRecognizer>(std::nullopt));
    const Reading reading = detectAndWait(PixelBufferRef::makeStandalone(64, 36));
    ASSERT_TRUE(reading.called);
    EXPECT_FALSE(reading.value.has_value());
}

TEST(CameraIDDetector, AsksForAccurateLowerLeftRegion)
{
    auto fake = std::make_shared<CannedRecognizer>(QList<RecognizedText>{});
    {
        RecognizerScope scope(fake);
        detectAndWait(PixelBufferRef::makeStandalone(64, 36));
    }
    ASSERT_EQ(fake->requests().size(), 1u);
    EXPECT_EQ(fake->requests()[0].level, RecognitionLevel::Accurate);
    EXPECT_EQ(fake->requests()[0].regionOfInterest, QRectF(0.0, 0.0, 0.55, 0.15));
}

// A camera's clip label in the lower-left corner names the camera; the same label elsewhere does not.
TEST(CameraIDDetector, ReadsRenderedLabelOnlyInLowerLeft)
{
    RecognizerScope scope; // the real recogniser
    struct Case {
        QString label;
        QPoint at;
        std::optional<QString> expected;
        int size = 56;
    } cases[] = {
        {QStringLiteral("B_001"), {40, 960}, QStringLiteral("B")},
        {QStringLiteral("C 001"), {40, 960}, QStringLiteral("C")},
        {QStringLiteral("A"), {40, 960}, QStringLiteral("A")}, // a lone letter, which page layout drops
        {QStringLiteral("E"), {40, 960}, QStringLiteral("E"), 34}, // a small bold letter fills most of its box
        // Lone letters whose capital and small letter share a shape: read alone, they come back small.
        {QStringLiteral("C"), {40, 960}, QStringLiteral("C")},
        {QStringLiteral("O"), {40, 960}, QStringLiteral("O")},
        {QStringLiteral("X"), {40, 960}, QStringLiteral("X")},
        {QStringLiteral("W_012"), {40, 960}, QStringLiteral("W")},
        {QStringLiteral("D 001"), {1500, 960}, std::nullopt}, // lower right: outside the region
        {QStringLiteral("E 001"), {40, 80}, std::nullopt},    // upper left: outside the region
    };
    for (const Case& c : cases) {
        const QImage picture = TextPictures::cameraDisplay(
            QSize(1920, 1080), {{c.label, c.at, c.size, Qt::white, QStringLiteral("DejaVu Sans"), true}}, 21);
        const Reading reading = detectAndWait(imageToUyvy(picture));
        ASSERT_TRUE(reading.called);
        EXPECT_EQ(reading.value, c.expected) << qPrintable(c.label);
    }
}

// The virtual card's cameras B and C: a big letter in a box over the dark end of its test signal, beside
// the smaller timecode. The display's picture is scaled to the timecode's size, where the letter stands
// almost as tall as the picture; the "C" alone reads as a small "c" without a capital beside it. PNGs:
// they keep the frames as the card drew them.
TEST(CameraIDDetector, ReadsBigLetterBesideSmallDisplayText)
{
    RecognizerScope scope; // the real recogniser
    for (const QString letter : {QStringLiteral("B"), QStringLiteral("C")}) {
        const QImage picture(QStringLiteral(TK_TEST_DATA "/letters/%1_testsignal.png").arg(letter));
        ASSERT_FALSE(picture.isNull()) << qPrintable(letter);
        const Reading reading = detectAndWait(imageToUyvy(picture));
        ASSERT_TRUE(reading.called);
        EXPECT_EQ(reading.value, letter);
    }
}

// A bold display code whose first two letters touch ("CD 111", green on a dark box), through two JPEG
// grains: the recogniser reads a "D" over the whole joined shape (joined) or over a part of it (cut).
// A reading that leaves a shape's ink out is no letter: the code is read whole or not at all, never as
// the camera "D".
TEST(CameraIDDetector, TouchingLettersAreNotReadAsTheirLastOne)
{
    RecognizerScope scope; // the real recogniser
    for (const char* grain : {"joined", "cut"}) {
        const QImage picture(QStringLiteral(TK_TEST_DATA "/letters/CD_111_%1.jpg").arg(QLatin1String(grain)));
        ASSERT_FALSE(picture.isNull()) << grain;
        const Reading reading = detectAndWait(imageToUyvy(picture));
        ASSERT_TRUE(reading.called) << grain;
        EXPECT_TRUE(!reading.value || *reading.value == QStringLiteral("CD"))
            << grain << ": " << qPrintable(reading.value.value_or(QString()));
    }
}

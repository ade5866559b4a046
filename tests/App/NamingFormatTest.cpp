// Zero padding, clip-name composition, sample names and the stored JSON form of the naming format.
#include "App/NamingFormat.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Fixes the text rules of NamingFormat: how typed numbers are padded, how fields join into a clip
// name, which sample names appear and which stored JSON is accepted. compose() takes the fields,
// an optional take and an extra label, and an empty season, episode, frame rate, take or extra
// drops out along with its separator. toJson() and fromJson() must round-trip, and fromJson()
// returns nothing for a value it refuses. The tests share no state, and each builds its own
// formats.
TEST(NamingFormatTest, PaddedFollowsTheWholeNumberRule)
{
    struct Row {
        const char* value;
        int digits;
        const char* expected;
    };
    // A value is padded only if the whole text is a number that fits 64 bits; otherwise it comes
    // back untouched, blanks included. The number is written afresh, so "+7" loses its sign and
    // "007" at width 1 becomes "7". The minus sign counts towards the width, giving "-05" at 3,
    // and a longer number such as 1234 is never cut.
    const Row rows[] = {
        {"7", 3, "007"},     {"007", 3, "007"},  {"1234", 3, "1234"}, {"+7", 3, "007"},
        {"-5", 3, "-05"},    {"37A", 3, "37A"},  {" 7", 3, " 7"},     {"007", 1, "7"},
        {"", 3, ""},         {"7 ", 3, "7 "},    {"٣", 3, "٣"}, // Arabic-Indic digit: not a decimal number here
        {"99999999999999999999", 3, "99999999999999999999"}, // beyond 64 bits: kept as typed
        {"12", 0, "12"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(NamingFormat::padded(QString::fromUtf8(row.value), row.digits), QString::fromUtf8(row.expected))
            << row.value << " width " << row.digits;
    }
}

TEST(NamingFormatTest, ComposeJoinsThePartsOfTheLayout)
{
    NamingFormat dash;
    dash.separator = "-";
    NamingFormat bare;
    bare.includePrefix = false;
    const NamingFormat standard;

    struct Row {
        const char* name;
        // A reference, so the formats declared above must outlive the table.
        const NamingFormat& format;
        QString season, episode, scene, cut;
        std::optional<int> take;
        QString camera, fps, extra;
        QString expected;
    };
    // Season and frame rate are trimmed before use, but the episode is not: " 2" fails the
    // whole-number rule in padding and ends up as "E 2". With prefixes off, the same scene, cut
    // and take give 012_003_01.
    const Row rows[] = {
        {"all parts", standard, "1", "2", "37", "14", 3, "A", "", "", "SE01_E02_S037_C014_T03_A"},
        {"frame rate", standard, "", "", "37", "14", 3, "A", "120", "", "S037_C014_T03_A_120fps"},
        {"text scene", standard, "", "", "37A", "1", 1, "A", "", "", "S37A_C001_T01_A"},
        {"trimmed season", standard, " 2 ", "", "12", "3", 1, "A", "", "", "SE02_S012_C003_T01_A"},
        {"episode as typed", standard, "", " 2", "12", "3", 1, "A", "", "", "E 2_S012_C003_T01_A"},
        {"no take, extra", standard, "", "", "12", "3", std::nullopt, "A", "", "TEST1", "S012_C003_A_TEST1"},
        {"fps and extra", standard, "", "", "12", "3", std::nullopt, "A", " 24 ", "TEST4", "S012_C003_A_24fps_TEST4"},
        {"prefix off", bare, "", "", "12", "3", 1, "A", "", "", "012_003_01_A"},
        {"dash", dash, "", "", "12", "3", 1, "A", "", "", "S012-C003-T01-A"},
    };
    for (const Row& row : rows) {
        NamingFields fields;
        fields.season = row.season;
        fields.episode = row.episode;
        fields.scene = row.scene;
        fields.cut = row.cut;
        fields.cameraName = row.camera;
        EXPECT_EQ(row.format.compose(fields.withFrameRatePart(row.fps), row.take, row.extra), row.expected) << row.name;
        // The frame-rate label stays out of a name while its switch is off.
        fields.fps = row.fps;
        // Here the frame rate sits in the field itself, and the name must equal the one composed
        // with an empty rate. The rows with "120" and " 24 " are the ones that can tell the two
        // apart.
        fields.includeFpsInName = false;
        EXPECT_EQ(row.format.compose(fields, row.take, row.extra),
                  row.format.compose(fields.withFrameRatePart({}), row.take, row.extra))
            << row.name;
    }
}

TEST(NamingFormatTest, PreviewsShowTheSampleNames)
{
    const NamingFormat standard;
    EXPECT_EQ(standard.preview(), "S001_C002_T03_A");
    EXPECT_EQ(standard.previewWithEpisode(), "E01_S001_C002_T03_A");
    EXPECT_EQ(standard.previewWithSeason(), "SE01_E01_S001_C002_T03_A");

    NamingFormat bare;
    bare.includePrefix = false;
    EXPECT_EQ(bare.preview(), "001_002_03_A");
    EXPECT_EQ(bare.previewWithEpisode(), "01_001_002_03_A");
    EXPECT_EQ(bare.previewWithSeason(), "01_01_001_002_03_A");
}

TEST(NamingFormatTest, JsonRoundTripWritesAllSevenKeys)
{
    NamingFormat format;
    // The three values differ from the defaults, so a key lost in writing or reading would come
    // back as its default and break the comparison below.
    format.separator = ".";
    format.takeDigits = 3;
    format.includePrefix = false;
    const QByteArray json = format.toJson();
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    EXPECT_EQ(object.size(), 7);
    EXPECT_FALSE(json.contains(' ')); // compact
    EXPECT_EQ(NamingFormat::fromJson(json), format);
    // Both the defaults and the exact bytes are pinned. The literal goes through QJsonDocument
    // first, because QJsonObject sorts its keys, so the order typed here does not matter.
    EXPECT_EQ(NamingFormat().toJson(), QJsonDocument::fromJson(
                                           R"({"separator":"_","sceneDigits":3,"cutDigits":3,"takeDigits":2,)"
                                           R"("episodeDigits":2,"seasonDigits":2,"includePrefix":true})")
                                           .toJson(QJsonDocument::Compact));
}

TEST(NamingFormatTest, ReaderTakesEachKeyOnItsOwnAndRefusesTheAbsurd)
{
    NamingFormat dot;
    dot.separator = ".";
    EXPECT_EQ(NamingFormat::fromJson(R"({"separator":"."})"), dot);
    // A null counts as an absent key and leaves the default, and an unknown key is ignored.
    EXPECT_EQ(NamingFormat::fromJson(R"({"separator":null,"cutDigits":null,"other":5})"), NamingFormat());
    NamingFormat wide;
    wide.cutDigits = 1;
    // JSON has a single number type, so 1.0 is accepted as the whole number 1.
    EXPECT_EQ(NamingFormat::fromJson(R"({"cutDigits":1.0})"), wide);

    const char* unreadable[] = {
        R"({"sceneDigits":"3"})",        // wrong type: the whole value is ignored
        R"({"includePrefix":1})",        // a number is no Boolean
        R"({"takeDigits":2.5})",         // not a whole number
        R"({"takeDigits":1000000000})",  // would pad every name to a billion digits
        R"({"takeDigits":-1})",
        R"({"separator":"/"})",          // would put every take in a sub-folder
        R"({"separator":"_\u0000"})",    // NUL cuts a file name short
        R"({"separator":"\n"})",
        R"({"separator":"________"})",   // longer than any separator offered
        R"([1,2])",
        "not json",
    };
    for (const char* json : unreadable) {
        EXPECT_EQ(NamingFormat::fromJson(json), std::nullopt) << json;
    }
}

TEST(NamingFormatTest, TrimBlanksKeepsLineBreaks)
{
    // The tab, the ideographic space and the no-break space go from the ends, while the blank
    // between A and B stays.
    EXPECT_EQ(trimBlanks(QStringLiteral("\t\u3000 A B \u00a0")), "A B");
    EXPECT_EQ(trimBlanks(QStringLiteral("\nA\n")), "\nA\n");
}

} // namespace

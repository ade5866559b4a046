// Lines and label-value pairs rebuilt from word boxes: the label and value corrections, and the layouts
// of real boards (values beside or below their labels, words split by the recogniser).
#include "Vision/LabelLayout.h"

#include <gtest/gtest.h>

namespace {

const QStringList kLabels = {QStringLiteral("SCENE"), QStringLiteral("SC"),   QStringLiteral("TAKE"), QStringLiteral("TK"),
                             QStringLiteral("ROLL"),  QStringLiteral("CAM"),  QStringLiteral("CAMERA")};
const ValueKinds kKinds = {{QStringLiteral("TAKE"), QStringLiteral("TK")}, {QStringLiteral("CAM"), QStringLiteral("CAMERA")}};

PlacedText word(const char* text, double x, double y, double w, double h, float confidence = 0.9f, float weakest = 0.9f)
{
    return {QString::fromUtf8(text), confidence, QRectF(x, y, w, h), weakest};
}

QStringList texts(const QList<PlacedText>& lines)
{
    QStringList result;
    for (const PlacedText& line : lines) {
        result << line.text;
    }
    return result;
}

} // namespace

TEST(LabelLayout, WordsOneLetterOffReadAsLabels)
{
    struct Case {
        const char* word;
        const char* label; // empty: no label
    } cases[] = {
        {"SCENE", "SCENE"}, {"scene:", "SCENE"}, {"cene", "SCENE"},  {"|SCENE", "SCENE"}, {"Scene.", "SCENE"},
        {"raKe", "TAKE"},   {"TAKE#", "TAKE"},   {"OLL", "ROLL"},    {"aK", "TK"},        {"Tk", "TK"},
        {"Sc", "SC"},       {"CAMERA", "CAMERA"}, {"CAMFRA", "CAMERA"}, {"CAM", "CAM"},
        // A digit read for the letter it looks like, in a word a colon follows.
        {"1K:", "TK"},      {"5CENE:", "SCENE"}, {"R0LL:", "ROLL"},  {"1K", ""},         {"12:", ""},
        // Common words, single letters, other words and a label run into its value stay what they are.
        {"TO", ""},         {"so", ""},          {"can", ""},        {"make", ""},        {"S", ""},
        {"K", ""},          {"DISC", ""},        {"TAKE3", ""},      {"PROD.", ""},       {"", ""},
    };
    for (const Case& c : cases) {
        const auto label = matchLabel(QString::fromUtf8(c.word), kLabels);
        EXPECT_EQ(label.value_or(QString()), QString::fromUtf8(c.label)) << c.word;
    }
}

TEST(LabelLayout, ValuesLoseHashAndNumbersTheirMisreadDigits)
{
    struct Case {
        const char* value;
        bool number;
        const char* expected;
    } cases[] = {
        {"#3", true, "3"},      {"l", true, "1"},      {"/", true, "1"},       {"|", true, "1"},
        {"I2", true, "12"},     {"1O", true, "10"},    {"lA", true, "lA"},     {"O", false, "O"},
        {"#12A", false, "12A"}, {"12A", false, "12A"}, {"##7", true, "7"},     {"7", true, "7"},
        {"l2A", false, "12A"},  {"AOO1", false, "A001"}, {"lA", false, "lA"},  {"OK", false, "OK"},
        {"g", true, "9"},       {"1g", true, "19"},    {"g", false, "g"},      {"gA", true, "gA"},
        // A stroke between two numbers parts them: a date stays a date, no number of eight digits.
        {"12/17/26", true, "12/17/26"}, {"5|12", true, "5|12"}, {"12/17", false, "12/17"}, {"/2", true, "12"},
        {"3/", true, "31"},
        // A letter of one shape in both cases read once in each is that letter; two capitals stay.
        {"Cc", false, "C"},     {"oO", false, "O"},    {"CC", false, "CC"},    {"Bb", false, "Bb"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cleanValue(QString::fromUtf8(c.value), c.number), QString::fromUtf8(c.expected)) << c.value;
    }
}

// Boxes in picture pixels, origin top-left: a board's labels in a row over its values, labels beside
// their values, words the recogniser split, labels without values, running text.
TEST(LabelLayout, LabelsTakeTheirValuesByPosition)
{
    struct Case {
        const char* name;
        std::vector<PlacedText> words;
        QStringList expected;
    } cases[] = {
        {"ValuesRightOfLabels",
         {word("SCENE", 20, 100, 120, 30), word("12A", 400, 85, 150, 70), word("raKe", 20, 200, 100, 30),
          word("l", 400, 185, 30, 70), word("ROLL", 20, 300, 100, 30), word("#A012", 400, 285, 200, 70)},
         {QStringLiteral("SCENE 12A"), QStringLiteral("TAKE 1"), QStringLiteral("ROLL A012")}},
        // A row of labels over a row of values comes back label by label, not as "14 88 12".
        {"RowOfLabelsOverValues",
         {word("ROLL", 10, 100, 100, 30), word("SCENE", 360, 100, 130, 30), word("TAKE", 720, 100, 100, 30),
          word("14", 40, 180, 120, 100), word("#88", 380, 180, 180, 100), word("#12", 740, 180, 180, 100),
          word("DIRECTOR", 10, 400, 200, 25), word("J. PARK", 10, 440, 200, 50)},
         {QStringLiteral("ROLL 14"), QStringLiteral("SCENE 88"), QStringLiteral("TAKE 12"), QStringLiteral("DIRECTOR"),
          QStringLiteral("J. PARK")}},
        // "|S" "cene" are one label; "#" "3" one value.
        {"SplitWords",
         {word("|S", 20, 100, 30, 30), word("cene", 52, 100, 90, 30), word("4", 400, 90, 40, 60),
          word("TAKE", 20, 200, 100, 30), word("#", 400, 190, 30, 60), word("3", 432, 190, 30, 60)},
         {QStringLiteral("SCENE 4"), QStringLiteral("TAKE 3")}},
        // Values of two cells read as one word: each "#" starts a value.
        {"ValuesOfTwoCellsInOneWord",
         {word("SCENE", 360, 100, 130, 30), word("TAKE", 720, 100, 100, 30), word("#2A#9", 380, 180, 500, 100)},
         {QStringLiteral("SCENE 2A"), QStringLiteral("TAKE 9")}},
        // A value written under its label and a little to the right, as on a flat board.
        {"ValueBelowAndRight",
         {word("SCENE", 0, 80, 140, 33), word("12A", 240, 170, 200, 70), word("TAKE", 8, 276, 110, 28),
          word("14", 244, 354, 118, 63)},
         {QStringLiteral("SCENE 12A"), QStringLiteral("TAKE 14")}},
        // A label whose value was not read takes neither the next label nor another label's value.
        {"LabelWithoutValue",
         {word("SCENE", 20, 100, 120, 30), word("TAKE", 20, 200, 100, 30), word("3", 400, 185, 40, 70),
          word("ROLL", 20, 300, 100, 30), word("7", 400, 285, 40, 70)},
         {QStringLiteral("TAKE 3"), QStringLiteral("ROLL 7")}},
        // A word that does not fit its label is no value of it: a scene holds a digit, a camera is a
        // letter. Such a label is left out and the word keeps its place.
        {"ValuesThatDoNotFit",
         {word("SCENE", 20, 100, 120, 30), word("Q", 400, 95, 40, 40), word("TAKE", 20, 200, 100, 30),
          word("3", 400, 185, 40, 70), word("CAM", 20, 300, 100, 30), word("B", 400, 285, 40, 70),
          word("CAMERA", 20, 400, 140, 30), word("12", 400, 385, 80, 70)},
         {QStringLiteral("Q"), QStringLiteral("TAKE 3"), QStringLiteral("CAM B"), QStringLiteral("12")}},
        // A board straightened a few degrees off: its rows slope by 4° (rise 0.07 per pixel), so that a
        // value far right of its label stands half a line lower than it.
        {"SlopingRows",
         {word("SC", 20, 100, 50, 30), word("71", 500, 125, 100, 50), word("TK", 20, 180, 50, 30),
          word("7", 520, 205, 60, 50), word("PROD.", 20, 400, 100, 25), word("NIGHT", 140, 409, 110, 25),
          word("FERRY", 270, 418, 110, 25), word("DIR.", 400, 426, 70, 25)},
         {QStringLiteral("SC 71"), QStringLiteral("TK 7"), QStringLiteral("PROD. NIGHT FERRY DIR.")}},
        // A small label close before a big value is no piece of it, nor is the big value a piece of the
        // value before it: "B3" and "7" stay two numbers, and ROLL, whose cell shows both, has no value.
        {"PiecesOfOtherHeights",
         {word("SC", 20, 100, 50, 30), word("4", 80, 60, 60, 110), word("ROLL", 20, 400, 100, 30),
          word("B3", 140, 380, 90, 80, 0.2f), word("7", 240, 350, 80, 140)},
         {QStringLiteral("SC 4"), QStringLiteral("B3 7")}},
        // A value may be read unsurely on the whole ("B3" at 0.2), but not with a doubtful character.
        {"UnsureWordOrCharacter",
         {word("ROLL", 20, 100, 100, 30), word("B3", 400, 85, 90, 70, 0.2f), word("TAKE", 20, 200, 100, 30),
          word("33", 400, 185, 90, 70, 0.9f, 0.1f)},
         {QStringLiteral("ROLL B3")}},
        // A date beside the take's value, or standing where the value should: neither is the take, and
        // the take is never looked for further away (the roll's cell below).
        {"DateBesideOrForTheTake",
         {word("TAKE", 20, 100, 100, 30), word("5", 400, 85, 40, 70), word("12/17/26", 470, 100, 160, 40),
          word("TK", 20, 200, 50, 30), word("DATE", 400, 185, 90, 30), word("12/17/26", 400, 225, 160, 40),
          word("ROLL", 20, 300, 100, 30), word("7", 400, 285, 40, 70)},
         {QStringLiteral("5 12/17/26"), QStringLiteral("DATE"), QStringLiteral("12/17/26"), QStringLiteral("ROLL 7")}},
        // A number right of a label that does not fit it is no reason to take the next fitting word below;
        // a word of letters there is the label of the next cell, and the value stands below.
        {"NearestNumberDecides",
         {word("SCENE", 20, 100, 120, 30), word("23:17", 300, 100, 90, 30), word("14", 40, 160, 60, 60)},
         {QStringLiteral("23:17"), QStringLiteral("14")}},
        {"NextCellsLabelBeside",
         {word("SCENE", 20, 100, 120, 30), word("TIME", 300, 100, 90, 30), word("14", 40, 160, 60, 60),
          word("9:05", 310, 160, 80, 40)},
         {QStringLiteral("SCENE 14"), QStringLiteral("TIME"), QStringLiteral("9:05")}},
        // A stray mark at the board's edge, read unsurely, taller than the writing and a little above it,
        // parts no label from its value.
        {"StrayMarkAtTheEdge",
         {word("f", 1356, 67, 40, 92, 0.4f), word("SCENE", 61, 145, 152, 32), word("12A", 567, 141, 191, 68),
          word("TAKE", 60, 326, 122, 30), word("3", 565, 319, 53, 72)},
         {QStringLiteral("SCENE 12A"), QStringLiteral("f"), QStringLiteral("TAKE 3")}},
        // A camera label whose letter was not read, over a title row that rises a little to the right
        // (a board seen a few degrees off). The label and the title's last word make one long pair that
        // slopes the other way and steeply: it must not outweigh the title's own pairs, or the title's
        // "J." would be levelled onto the label's line and read as its camera.
        {"OneLongPairAcrossRows",
         {word("CAM:", 275, 359, 40, 14, 0.87f, 0.73f), word("PAOD.", 282, 410, 46, 15, 0.59f, 0.1f),
          word("OCEAN'S", 333, 406, 65, 16, 0.86f, 0.1f), word("DIP.", 428, 402, 25, 13, 0.63f, 0.28f),
          word("J.", 458, 400, 6, 12, 0.75f, 0.75f), word("PARK", 473, 398, 34, 13, 0.89f, 0.89f)},
         {QStringLiteral("PAOD. OCEAN'S DIP. J. PARK")}},
        // In running text a word one letter off a label is no label ("make 5" is not a take).
        {"RunningText",
         {word("we", 20, 100, 40, 30), word("make", 70, 100, 80, 30), word("5", 160, 100, 20, 30),
          word("copies", 190, 100, 110, 30)},
         {QStringLiteral("we make 5 copies")}},
    };
    for (const Case& c : cases) {
        const QStringList read = texts(labelledLines(c.words, kLabels, kKinds));
        EXPECT_EQ(read, c.expected) << c.name << ": " << qPrintable(read.join(QStringLiteral(" | ")));
    }
}

// A board's rules wall its cells: a word in the next cell, right of a label or under it, is no value
// of it, while a value in the label's own cell is.
TEST(LabelLayout, RulesPartLabelsFromOtherCells)
{
    const std::vector<PlacedText> words = {word("SCENE", 20, 100, 120, 30), word("23:17", 700, 90, 120, 50),
                                           word("TAKE", 20, 300, 100, 30), word("4", 30, 450, 40, 70),
                                           word("ROLL", 20, 600, 100, 30), word("A012", 300, 585, 150, 60)};
    const std::vector<QRect> walls = {QRect(600, 50, 4, 600),  // down the board, between SCENE and the time
                                      QRect(0, 400, 1000, 4)}; // across, between TAKE and the 4 under it
    EXPECT_EQ(texts(labelledLines(words, kLabels, kKinds, walls)),
              (QStringList{QStringLiteral("23:17"), QStringLiteral("4"), QStringLiteral("ROLL A012")}));
    EXPECT_EQ(texts(labelledLines(words, kLabels, kKinds)),
              (QStringList{QStringLiteral("23:17"), QStringLiteral("TAKE 4"), QStringLiteral("ROLL A012")}));
}

// Words that stand where a value could be but are not known to be the label's: a word below and to the
// right of the label beyond a rule across, a word that reads over the next word's ink, a word read
// beyond ink that nothing was read from, and a value with an unread character of its height right
// beside it, or a word of its height (a digit read as a letter, or dropped as unsure) within a
// character's room of it. And a big value that stands across its label's middle but joined the line of the small
// writing above it: it is the label's value, not the word beyond it on the label's line.
TEST(LabelLayout, NoValueThatMayNotBeTheLabelsOwn)
{
    struct Case {
        const char* name;
        std::vector<PlacedText> words;
        std::vector<QRect> walls;
        std::vector<QRect> unread;
        QStringList expected;
        std::vector<QRect> dropped = {};
    } cases[] = {
        {"BelowRightBeyondARule",
         {word("ROLL:", 54, 538, 198, 42), word("PROD.", 69, 706, 136, 29), word("237", 383, 706, 79, 29)},
         {QRect(23, 651, 1220, 6)},
         {},
         {QStringLiteral("PROD. 237")}},
        {"BelowRightInItsCell",
         {word("ROLL:", 54, 538, 198, 42), word("237", 383, 606, 79, 29)},
         {QRect(23, 651, 1220, 6)},
         {},
         {QStringLiteral("ROLL 237")}},
        {"ReadOverTheNextWord",
         {word("ROLL:", 57, 393, 146, 33), word("BOOS", 506, 387, 376, 71), word("24", 793, 383, 93, 100)},
         {},
         {},
         {QStringLiteral("BOOS 24")}},
        {"BeyondUnreadInk",
         {word("ROLL:", 45, 444, 127, 41), word("124", 648, 468, 68, 50)},
         {},
         {QRect(403, 412, 254, 104)},
         {QStringLiteral("124")}},
        {"UnreadCharacterBeside",
         {word("TAKE", 965, 48, 110, 28), word("7", 1060, 183, 81, 134)},
         {},
         {QRect(1006, 183, 40, 134)},
         {QStringLiteral("7")}},
        {"SpeckAndRuleStubBeside",
         {word("TAKE", 965, 48, 110, 28), word("7", 1060, 183, 81, 134)},
         {},
         {QRect(1030, 300, 10, 12), QRect(1040, 190, 3, 120)},
         {QStringLiteral("TAKE 7")}},
        {"BigValueInTheLineAbove",
         {word("LENS", 852, 452, 76, 26), word("ROLL", 60, 475, 98, 33), word("C2", 545, 455, 85, 64),
          word("69mm", 865, 494, 110, 35)},
         {},
         {},
         {QStringLiteral("LENS"), QStringLiteral("ROLL C2"), QStringLiteral("69mm")}},
        // A big italic "10" whose "0" stands apart: read as the letter "O", or dropped as too unsure, it
        // leaves the "1" no take; a word as far off as two characters does not.
        {"DigitReadAsALetterBeside",
         {word("TAKE", 43, 305, 153, 40), word("1", 408, 279, 65, 112), word("O", 568, 280, 74, 112)},
         {},
         {},
         {QStringLiteral("1 O")}},
        {"DroppedWordBeside",
         {word("TAKE", 43, 305, 153, 40), word("1", 408, 279, 65, 112)},
         {},
         {},
         {QStringLiteral("1")},
         {QRect(568, 280, 74, 112)}},
        {"SmallWritingBesideIsNoCharacter",
         {word("TAKE", 43, 305, 153, 40), word("1", 408, 279, 65, 112), word("O", 500, 330, 30, 40)},
         {},
         {},
         {QStringLiteral("TAKE 1"), QStringLiteral("O")}},
        // Writing that slopes more steeply than the rows can be levelled (a board seen well off level):
        // the scene's value, far right of its label, has sunk into the take's line, higher than the take
        // label itself. Whose value it is cannot be told; it is neither the take's nor the scene's.
        {"ValueOfTheRowAboveSunkIntoTheLine",
         {word("SCENE", 428, 218, 55, 33), word("Take,", 425, 293, 44, 31, 0.56f, 0.31f), word("#4", 604, 268, 42, 44),
          word("#11", 601, 347, 60, 44)},
         {},
         {},
         {QStringLiteral("#4"), QStringLiteral("#11")}},
        {"WordTwoCharactersAway",
         {word("TAKE", 43, 305, 153, 40), word("1", 408, 279, 65, 112), word("O", 700, 280, 74, 112)},
         {},
         {},
         {QStringLiteral("TAKE 1"), QStringLiteral("O")}},
    };
    for (const Case& c : cases) {
        const QStringList read = texts(labelledLines(c.words, kLabels, kKinds, c.walls, c.unread, c.dropped));
        EXPECT_EQ(read, c.expected) << c.name << ": " << qPrintable(read.join(QStringLiteral(" | ")));
    }
}

// A value read with a doubtful character is given only where the check, told it is doubtful (its least
// sure character comes with it), confirms it; never without a check, and never where a character was
// not read at all (0). A sure value needs no check to be given, and a check can still refuse it. A
// value left out is not shown on its own either.
TEST(LabelLayout, DoubtfulValuesOnlyWhereTheCheckConfirmsThem)
{
    const std::vector<PlacedText> words = {word("SCENE", 20, 100, 120, 30), word("4A", 400, 85, 90, 70, 0.9f, 0.0f),
                                           word("TAKE", 20, 200, 100, 30),  word("12", 400, 185, 90, 70, 0.9f, 0.3f),
                                           word("ROLL", 20, 300, 100, 30),  word("A7", 400, 285, 90, 70, 0.9f, 0.9f)};
    const ValueCheck all = [](const PlacedText&, const QString&) { return true; };
    const ValueCheck onlySure = [](const PlacedText& value, const QString&) { return value.weakest >= kDoubtfulValueCharacter; };
    const ValueCheck none = [](const PlacedText&, const QString&) { return false; };
    struct Case {
        const char* name;
        ValueCheck confirm;
        QStringList expected;
    } cases[] = {
        {"NoCheck", {}, {QStringLiteral("ROLL A7")}},
        {"CheckConfirmsAll", all, {QStringLiteral("TAKE 12"), QStringLiteral("ROLL A7")}},
        {"CheckRefusesDoubtful", onlySure, {QStringLiteral("ROLL A7")}},
        {"CheckRefusesAll", none, {}},
    };
    for (const Case& c : cases) {
        const QStringList read = texts(labelledLines(words, kLabels, kKinds, {}, {}, {}, c.confirm));
        EXPECT_EQ(read, c.expected) << c.name << ": " << qPrintable(read.join(QStringLiteral(" | ")));
    }
}

// The quick-naming grammar: positional and labelled lines, separators, take numbers and every refusal.
#include "App/QuickNaming.h"

#include <gtest/gtest.h>

namespace {

// Runs a single table of typed lines through QuickNaming::parse() and checks accepted fields and
// refusals alike. A row pairs a line with the value built by naming(), or with refused when
// parse() must return nothing. Bare numbers get their meaning from how many there are, labelled
// pieces from SE, E or EP, S, C and T, and a line that mixes the two kinds is refused. describe()
// runs only when a comparison fails, to print both sides readably.
struct Row {
    const char* name;
    QString line;
    std::optional<QuickNaming> expected; // nothing: refused
};

// Arguments run from season to take, the order of a five-number line. The first four are text, so
// typed zeros survive ("037"), while the take is a number and "007" becomes 7.
QuickNaming naming(std::optional<QString> season, std::optional<QString> episode, std::optional<QString> scene,
                   std::optional<QString> cut, std::optional<qint64> take)
{
    return QuickNaming{season, episode, scene, cut, take};
}

QString describe(const std::optional<QuickNaming>& n)
{
    if (!n) {
        return QStringLiteral("refused");
    }
    const auto text = [](const std::optional<QString>& v) { return v ? *v : QStringLiteral("-"); };
    // The text fields go through the multi-argument arg(), which fills the places in one pass, so
    // a percent sign inside a value is not taken for a place marker.
    return QStringLiteral("SE=%1 EP=%2 S=%3 C=%4 T=%5")
        .arg(text(n->season), text(n->episode), text(n->scene), text(n->cut),
             n->take ? QString::number(*n->take) : QStringLiteral("-"));
}

// The largest signed 64-bit value. The table accepts a take of exactly this size and refuses the
// next number up, both positional and labelled.
constexpr qint64 kLargestTake = 9223372036854775807;
// Both constants hold the same empty value but serve different places: refused stands for a whole
// line that gives no result, none for a single field absent from an accepted line.
const std::nullopt_t refused = std::nullopt;
const std::nullopt_t none = std::nullopt;

} // namespace

// Positional lines grow around the cut: one number is the cut, two are scene and cut, a third adds
// the take at the end, and a fourth and fifth put episode and season in front. So "2 37 14 3" is
// episode 2, scene 37, cut 14, take 3.
TEST(QuickNaming, ParsesEveryFormAndRefusesTheRest)
{
    // A value is digits with at most one letter after them, and that letter can look like a label.
    // A letter directly before a digit starts a new label, otherwise it belongs to the value:
    // "S37E2" is scene 37, episode 2, but "S37E" is scene 37E. In "S37SE1" the scene takes the S,
    // leaving E1 as the episode. A repeated label overwrites the earlier value, and a take must be
    // a plain number above zero.
    const Row rows[] = {
        // Positional lines: 1 to 5 numbers.
        {"cut alone", "15", naming(none, none, none, "15", none)},
        {"scene cut", "37 14", naming(none, none, "37", "14", none)},
        {"scene cut take", "37 14 3", naming(none, none, "37", "14", 3)},
        {"episode scene cut take", "2 37 14 3", naming(none, "2", "37", "14", 3)},
        {"season episode scene cut take", "1 2 37 14 3", naming("1", "2", "37", "14", 3)},
        {"six pieces", "1 2 3 4 5 6", refused},
        {"zero is a cut", "0", naming(none, none, none, "0", none)},
        {"zeros kept", "037 014", naming(none, none, "037", "014", none)},
        {"letters upper-cased", "37a 14b", naming(none, none, "37A", "14B", none)},
        {"take with zeros", "1 2 37 14 007", naming("1", "2", "37", "14", 7)},
        {"take zero", "37 14 0", refused},
        {"take with a letter", "37 14 3A", refused},
        {"two letters", "37AB 14", refused},
        {"largest take", "37 14 9223372036854775807", naming(none, none, "37", "14", kLargestTake)},
        {"take past 64 bits", "37 14 9223372036854775808", refused},
        {"fullwidth digits", "\uFF13\uFF17 14", refused},
        // Separators, alone, in runs and at either end.
        {"space", "37 14", naming(none, none, "37", "14", none)},
        {"tab", "37\t14", naming(none, none, "37", "14", none)},
        {"comma", "37,14", naming(none, none, "37", "14", none)},
        {"slash", "37/14", naming(none, none, "37", "14", none)},
        {"underscore", "37_14", naming(none, none, "37", "14", none)},
        {"hyphen", "37-14", naming(none, none, "37", "14", none)},
        {"full stop", "37.14", naming(none, none, "37", "14", none)},
        {"middle dot", "37\u00B714", naming(none, none, "37", "14", none)},
        {"runs and ends", " ,37//14 . ", naming(none, none, "37", "14", none)},
        {"leading hyphen", "-37", naming(none, none, none, "37", none)},
        {"line break is no separator", "37\n14", refused},
        {"final line break", "37\n", refused},
        // Labelled lines.
        {"labelled pieces", "ep2  s37a  t3", naming(none, "2", "37A", none, 3)},
        {"labels in one piece", "s37c5t2", naming(none, none, "37", "5", 2)},
        {"every label", "se01ep02s037c005t12", naming("01", "02", "037", "005", 12)},
        {"take alone", "t007", naming(none, none, none, none, 7)},
        {"later piece wins", "S37 S38", naming(none, none, "38", none, none)},
        {"later pair wins", "C05C6", naming(none, none, none, "6", none)},
        {"E is the episode", "E5", naming(none, "5", none, none, none)},
        {"SE is the season", "SE1", naming("1", none, none, none, none)},
        {"letter at the end is the scene's", "S37E", naming(none, none, "37E", none, none)},
        {"E before a number is a label", "S37E2", naming(none, "2", "37", none, none)},
        {"S before E1 is the scene's", "S37SE1", naming(none, "1", "37S", none, none)},
        {"T at the end is the cut's", "C5T", naming(none, none, none, "5T", none)},
        {"largest labelled take", "T9223372036854775807", naming(none, none, none, none, kLargestTake)},
        {"labelled take past 64 bits", "T9223372036854775808", refused},
        {"mixed kinds", "S37 14", refused},
        {"mixed kinds, number first", "37 T3", refused},
        {"label without value", "SE", refused},
        {"T without value", "T", refused},
        {"unknown label", "X5", refused},
        {"Hangul word", "\uC52C", refused},
        {"Hangul before a number", "\uC52C37", refused},
        {"labelled take zero", "T0", refused},
        {"labelled take with letter", "T3C", refused},
        {"two letters after a label", "S37AB", refused},
        {"labelled final line break", "S37\n", refused},
        // Nothing at all.
        {"empty", "", refused},
        {"spaces only", "   ", refused},
        {"separators only", " ,/_-.\u00B7\t", refused},
    };
    for (const Row& row : rows) {
        const std::optional<QuickNaming> parsed = QuickNaming::parse(row.line);
        // Whole optionals are compared, so a refused line never equals an accepted one, and a
        // stray extra field fails the row as surely as a wrong value.
        EXPECT_EQ(parsed, row.expected) << row.name << ": got " << describe(parsed).toStdString() << ", expected "
                                        << describe(row.expected).toStdString();
    }
}

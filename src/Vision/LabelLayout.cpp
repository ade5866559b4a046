// Rebuilding lines and label-value pairs from word boxes.
#include "Vision/LabelLayout.h"

#include <QHash>

#include <functional>

#include <algorithm>
#include <cmath>

namespace {

// Two words stand on one line when their boxes share this much of the smaller one's height.
constexpr double kSameLine = 0.3;
// Words of one line further apart than this many heights stand in different columns.
constexpr double kColumnGap = 1.5;
// Pieces of one word ("|S" "cene", "#" "3") stand closer than this share of their height.
constexpr double kPieceGap = 0.3;
constexpr double kPieceHeightRatio = 1.6;
// A two-letter word read at least this surely (0 to 1) may count as a short label it is one letter off.
constexpr float kSureShortLabel = 0.6f;
// How far a value may stand from its label, in the label's heights: to the right on its line (boards
// put their values in a column well right of the labels), or below it.
constexpr double kMaxRight = 24.0;
constexpr double kMaxBelow = 6.0;
// A value below its label may start this many label heights right of the label's end (a board that
// writes its values indented under their labels).
constexpr double kMaxAside = 6.0;
// A box may reach this share of the label's height back over it and still count as right of or below it.
constexpr double kOverreach = 0.25;
// A word one letter off a label read less surely than this (0 to 1) may be a value but no label: the
// grain and stripes of a board read as short words now and then.
constexpr float kMinLabelConfidence = 0.3f;
// A value whose least sure character is read less surely than kDoubtfulValueCharacter is not given
// without a check that reads it alike every other way: Tesseract reads a doubled, lost or wrong digit
// with a weak character more often than with a weak word. One whose character is not read at all (0:
// a character lost, ink left over) is never given.
// A number this many of its heights right of a value, on its line, is written with it (the label's
// cell holds two numbers).
constexpr double kNextNumberGap = 1.5;
// A word right of a label whose middle stands higher than the label's by this share of the label's
// height stands towards the row above.
constexpr double kRaisedValue = 0.25;
// A value under its label starts at most this many of the label's heights right of the label's end.
constexpr double kValueIndent = 2.0;
// Ink read as nothing at least this share of a value's height high and this share wide (a rule's stub is
// thinner than any stroke), and closer to it than this share, may be a character of the value that was
// not read.
constexpr double kLostCharacterHeight = 0.75;
constexpr double kLostCharacterWidth = 0.06;
constexpr double kLostCharacterGap = 0.5;
// Room for one more character beside a value, in the value's heights: a digit with the space round it.
constexpr double kCharacterRoom = 1.0;
// Ink read as nothing that lies this much under a value's box is the value's own.
constexpr double kOwnInk = 0.5;
// Words of one row, for the slope of the writing: of heights within this ratio, at most this many of
// their heights apart, and sloping less than this (rise over run).
constexpr double kRowHeightRatio = 1.35;
constexpr double kRowMaxGap = 12.0;
constexpr double kMaxSlope = 0.2;
// Only words read at least this surely (0 to 1) show the slope: the grain of a picture reads as stray
// letters anywhere.
constexpr float kSureRowWord = 0.5f;
// A pair of words weighs by how far apart they stand, up to this many of their heights: one pair that
// spans a row, or joins two rows, outweighs no more than a few neighbours.
constexpr double kMostRowWeight = 4.0;
// The slope is left out below this (rise over run): writing that is level enough already.
constexpr double kLevelSlope = 0.004;

// Common words one letter away from a label, which stay what they are.
const QStringList& commonWords()
{
    static const QStringList words = {
        QStringLiteral("TO"),    QStringLiteral("SO"),    QStringLiteral("OK"),    QStringLiteral("AM"),
        QStringLiteral("CA"),    QStringLiteral("CAN"),   QStringLiteral("CAR"),   QStringLiteral("CAT"),
        QStringLiteral("CAME"),  QStringLiteral("CAMP"),  QStringLiteral("CALM"),  QStringLiteral("MAKE"),
        QStringLiteral("LAKE"),  QStringLiteral("BAKE"),  QStringLiteral("SAKE"),  QStringLiteral("WAKE"),
        QStringLiteral("TALE"),  QStringLiteral("TAME"),  QStringLiteral("TAKEN"), QStringLiteral("TAKES"),
        QStringLiteral("TOLL"),  QStringLiteral("POLL"),  QStringLiteral("DOLL"),  QStringLiteral("ROLE"),
        QStringLiteral("ROLLS"), QStringLiteral("SCENT"), QStringLiteral("SCENES"), QStringLiteral("CAMERAS"),
    };
    return words;
}

// Stray marks round a value ("3.", "(12A)"); "#", "|" and "/" stay for cleanValue.
QString withoutMarks(const QString& value)
{
    static const QString marks = QStringLiteral(".,:;'\"-_()[]");
    qsizetype begin = 0;
    qsizetype end = value.size();
    while (begin < end && marks.contains(value.at(begin))) {
        ++begin;
    }
    while (end > begin && marks.contains(value.at(end - 1))) {
        --end;
    }
    return begin < end ? value.mid(begin, end - begin) : value;
}

int editDistance(const QString& a, const QString& b)
{
    std::vector<int> previous(size_t(b.size()) + 1);
    std::vector<int> current(size_t(b.size()) + 1);
    for (size_t j = 0; j < previous.size(); ++j) {
        previous[j] = int(j);
    }
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int substitute = previous[size_t(j - 1)] + (a.at(i - 1) == b.at(j - 1) ? 0 : 1);
            current[size_t(j)] = std::min({previous[size_t(j)] + 1, current[size_t(j - 1)] + 1, substitute});
        }
        std::swap(previous, current);
    }
    return previous.back();
}

bool hasLetter(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
}

bool hasDigit(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

struct Word {
    PlacedText placed; // its box with the writing's slope taken out
    QString label; // the label it reads as; empty for none
    bool exactLabel = false;
    bool used = false;  // taken as a label's value
    bool owned = false; // stands right of a label on its line: that label's value, not one from above
    int line = 0;
};

// Words into lines, top to bottom, each line left to right. A line is set by its first (highest) word:
// a word belongs to the line whose first word's height it overlaps most, by more than kSameLine of the
// smaller one, so a tall value and
// its small label written a little higher share a line, but lines do not chain into each other. Sure
// words set the lines before unsure ones join them: a stray mark read at a board's edge, taller than
// the writing beside it, would otherwise part a label from its value.
std::vector<std::vector<Word>> intoLines(std::vector<PlacedText> words)
{
    std::stable_sort(words.begin(), words.end(), [](const PlacedText& a, const PlacedText& b) {
        const bool aSure = a.confidence >= kSureRowWord;
        const bool bSure = b.confidence >= kSureRowWord;
        return aSure != bSure ? aSure : a.box.center().y() < b.box.center().y();
    });
    std::vector<std::vector<Word>> lines;
    for (PlacedText& placed : words) {
        // Of the lines it could join, the one it shares the most height with: a big value beside its label
        // also reaches up to the small writing of the next cell, which stands higher.
        std::vector<Word>* home = nullptr;
        double most = 0.0;
        for (auto& line : lines) {
            const QRectF anchor = line.front().placed.box;
            const double overlap = std::min(anchor.bottom(), placed.box.bottom()) - std::max(anchor.top(), placed.box.top());
            const double shared = overlap / std::min(anchor.height(), placed.box.height());
            if (shared > kSameLine && shared > most) {
                home = &line;
                most = shared;
            }
        }
        if (!home) {
            lines.emplace_back();
            home = &lines.back();
        }
        Word word;
        word.placed = std::move(placed);
        home->push_back(std::move(word));
    }
    std::stable_sort(lines.begin(), lines.end(), [](const std::vector<Word>& a, const std::vector<Word>& b) {
        return a.front().placed.box.center().y() < b.front().placed.box.center().y();
    });
    for (auto& line : lines) {
        std::stable_sort(line.begin(), line.end(),
                         [](const Word& a, const Word& b) { return a.placed.box.left() < b.placed.box.left(); });
    }
    return lines;
}

double gapBetween(const Word& left, const Word& right) { return right.placed.box.left() - left.placed.box.right(); }

PlacedText joined(const PlacedText& a, const PlacedText& b, const QString& separator)
{
    return {a.text + separator + b.text, std::min(a.confidence, b.confidence), a.box.united(b.box),
            std::min(a.weakest, b.weakest)};
}

// Pieces of one word that the recogniser split: "|S" "cene" reads as one label, "#" "3" as one value.
void joinPieces(std::vector<Word>& line, const QStringList& labels)
{
    for (size_t i = 0; i + 1 < line.size();) {
        const Word& a = line[i];
        const Word& b = line[i + 1];
        const double height = std::max(a.placed.box.height(), b.placed.box.height());
        const double low = std::min(a.placed.box.height(), b.placed.box.height());
        bool join = false;
        // Pieces of one word are written alike: a small label is no piece of the big value beside it. They
        // stand side by side: a word reaching far over the next one was read over the other's ink as well.
        const double gap = gapBetween(a, b);
        if (gap < kPieceGap * low && gap > -kOverreach * low && height <= kPieceHeightRatio * low) {
            const QString together = a.placed.text + b.placed.text;
            const bool letters = !hasDigit(together) && hasLetter(a.placed.text + b.placed.text);
            const bool bothLabels = matchLabel(a.placed.text, labels) && matchLabel(b.placed.text, labels);
            const bool splitLabel = letters && !bothLabels && matchLabel(together, labels);
            // A "#" starts a value of its own: "#2A" "#9" are two.
            const bool newValue = b.placed.text.startsWith(u'#') && !withoutSurroundingPunctuation(a.placed.text).isEmpty();
            // Two pieces that both hold digits are two numbers the board shows apart ("12" "17" of a date),
            // never one: a number is read whole or not at all.
            const bool twoNumbers = hasDigit(a.placed.text) && hasDigit(b.placed.text);
            const bool valuePieces = !matchLabel(a.placed.text, labels) && !matchLabel(b.placed.text, labels) && !newValue &&
                                     !twoNumbers &&
                                     (withoutSurroundingPunctuation(a.placed.text).isEmpty() || hasDigit(together));
            join = splitLabel || valuePieces;
        }
        if (join) {
            line[i].placed = joined(a.placed, b.placed, QString());
            line.erase(line.begin() + std::ptrdiff_t(i) + 1);
        } else {
            ++i;
        }
    }
}

// The slope of the writing (rise over run, y downwards): each word and the nearest word of its height
// right of it on its row give one slope, weighted by how far apart they stand (up to a few of their
// heights); the weighted median holds against the odd pair of two rows. A board straightened from an
// outline a few degrees off still slopes, and lines that slope fall apart into words and take the
// wrong values.
double writingSlope(const std::vector<PlacedText>& words)
{
    std::vector<std::pair<double, double>> slopes; // slope, weight
    double total = 0.0;
    for (const PlacedText& a : words) {
        if (a.confidence < kSureRowWord) {
            continue;
        }
        const PlacedText* nearest = nullptr;
        for (const PlacedText& b : words) {
            if (b.confidence < kSureRowWord) {
                continue;
            }
            const double high = std::max(a.box.height(), b.box.height());
            const double low = std::min(a.box.height(), b.box.height());
            const double run = b.box.center().x() - a.box.center().x();
            const double gap = b.box.left() - a.box.right();
            if (&a == &b || low <= 0 || high > kRowHeightRatio * low || gap < -0.25 * low || gap > kRowMaxGap * high ||
                run <= 0 || std::abs(b.box.center().y() - a.box.center().y()) > kMaxSlope * run + 0.5 * low) {
                continue;
            }
            if (!nearest || b.box.left() < nearest->box.left()) {
                nearest = &b;
            }
        }
        if (nearest) {
            const double run = nearest->box.center().x() - a.box.center().x();
            const double slope = (nearest->box.center().y() - a.box.center().y()) / run;
            if (std::abs(slope) <= kMaxSlope) {
                const double weight = std::min(run, kMostRowWeight * std::max(a.box.height(), nearest->box.height()));
                slopes.emplace_back(slope, weight);
                total += weight;
            }
        }
    }
    if (slopes.size() < 3) {
        return 0.0;
    }
    std::sort(slopes.begin(), slopes.end());
    double sum = 0.0;
    for (const auto& [slope, weight] : slopes) {
        sum += weight;
        if (sum >= total / 2) {
            return std::abs(slope) < kLevelSlope ? 0.0 : slope;
        }
    }
    return 0.0;
}

// Values of neighbouring cells that the recogniser read as one word ("#2A#9"): a "#" inside a word
// starts another value. The box is shared out by the characters' count.
std::vector<PlacedText> splitAtHashes(const std::vector<PlacedText>& words)
{
    std::vector<PlacedText> pieces;
    for (const PlacedText& word : words) {
        const QString& text = word.text;
        qsizetype start = 0;
        for (qsizetype i = 1; i <= text.size(); ++i) {
            if (i < text.size() && (text.at(i) != u'#' || text.at(i - 1) == u'#')) {
                continue;
            }
            const double width = word.box.width() / double(text.size());
            pieces.push_back({text.mid(start, i - start), word.confidence,
                              QRectF(word.box.left() + width * double(start), word.box.top(), width * double(i - start),
                                     word.box.height()),
                              word.weakest});
            start = i;
        }
    }
    return pieces;
}

bool hasLetterOrDigit(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

// Whether another number stands right after value on its line, close enough to be written with it
// ("5 12/17/26", a hand's "2" beside a printed "5") with no rule between them: the label's cell then
// shows two numbers, and which one is the label's cannot be told. Only for labels whose values are numbers or codes, not letters.
bool numberFollows(const Word& value, const std::vector<Word>& line, const QString& label, const ValueKinds& kinds,
                   const std::vector<const Word*>& labelWords, const std::function<bool(const Word&, const Word&)>& walled)
{
    if (kinds.letterLabels.contains(label, Qt::CaseInsensitive)) {
        return false;
    }
    const double height = std::max(1.0, value.placed.box.height());
    const Word* next = nullptr;
    for (const Word& other : line) {
        const double gap = other.placed.box.left() - value.placed.box.right();
        if (&other != &value && gap > -kOverreach * height && (!next || other.placed.box.left() < next->placed.box.left())) {
            next = &other;
        }
    }
    if (!next || !next->label.isEmpty() || !hasDigit(next->placed.text) ||
        next->placed.box.left() - value.placed.box.right() >= kNextNumberGap * height || walled(value, *next)) {
        return false;
    }
    // A number written under a label of its own is that label's value (a row of values under a row of
    // labels), not a second number of this cell.
    const auto underItsLabel = [&](const Word& other) {
        const QRectF box = other.placed.box;
        const double h = box.height();
        const QRectF n = next->placed.box;
        return !other.label.isEmpty() && box.bottom() <= n.top() + kOverreach * h && n.right() > box.left() - 0.5 * h &&
               n.left() < box.right() + kValueIndent * h;
    };
    return std::none_of(labelWords.begin(), labelWords.end(), [&](const Word* other) { return underItsLabel(*other); });
}

// Whether the straight way from a to b passes through box.
bool crosses(const QPointF& a, const QPointF& b, const QRectF& box)
{
    // The part of the way inside each pair of edges, as shares of it (Liang-Barsky).
    double enter = 0.0;
    double leave = 1.0;
    const auto clip = [&](double along, double from, double low, double high) {
        if (std::abs(along) < 1e-9) {
            return from >= low && from <= high;
        }
        double t0 = (low - from) / along;
        double t1 = (high - from) / along;
        if (t0 > t1) {
            std::swap(t0, t1);
        }
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
        return enter <= leave;
    };
    return clip(b.x() - a.x(), a.x(), box.left(), box.right()) && clip(b.y() - a.y(), a.y(), box.top(), box.bottom());
}

// Whether one of walls (a board's rules, or ink read as nothing) stands across the gap between label
// and value: across the middle of the band they share, between the label's end and the value's start
// (right of it), or its foot and the value's top (below it). A value that shares no band with its label
// (below and to the right of it) is parted from it by what stands across the way from the label's
// middle to the value's.
bool walledOff(const QRectF& label, const QRectF& value, const std::vector<QRect>& walls)
{
    const double top = std::max(label.top(), value.top());
    const double bottom = std::min(label.bottom(), value.bottom());
    const double left = std::max(label.left(), value.left());
    const double right = std::min(label.right(), value.right());
    QRectF gap;
    if (value.left() >= label.right() && top < bottom) {
        const double half = (bottom - top) / 4;
        gap = QRectF(QPointF(label.right(), (top + bottom) / 2 - half), QPointF(value.left(), (top + bottom) / 2 + half));
    } else if (value.top() >= label.bottom() && left < right) {
        const double half = (right - left) / 4;
        gap = QRectF(QPointF((left + right) / 2 - half, label.bottom()), QPointF((left + right) / 2 + half, value.top()));
    } else if (value.left() >= label.right() || value.top() >= label.bottom()) {
        return std::any_of(walls.begin(), walls.end(),
                           [&](const QRect& wall) { return crosses(label.center(), value.center(), QRectF(wall)); });
    } else {
        return false; // touching: nothing stands between them
    }
    return std::any_of(walls.begin(), walls.end(), [&](const QRect& wall) { return QRectF(wall).intersects(gap); });
}

} // namespace

double overlapOfSmaller(const QRectF& a, const QRectF& b)
{
    const QRectF common = a.intersected(b);
    const double smaller = std::min(a.width() * a.height(), b.width() * b.height());
    return smaller > 0 ? common.width() * common.height() / smaller : 0.0;
}

QString withoutSurroundingPunctuation(const QString& word)
{
    qsizetype begin = 0;
    qsizetype end = word.size();
    while (begin < end && !word.at(begin).isLetterOrNumber()) {
        ++begin;
    }
    while (end > begin && !word.at(end - 1).isLetterOrNumber()) {
        --end;
    }
    return word.mid(begin, end - begin);
}

std::optional<QString> matchLabel(const QString& word, const QStringList& labels)
{
    const QString bare = withoutSurroundingPunctuation(word).toUpper();
    if (bare.isEmpty()) {
        return std::nullopt;
    }
    if (hasDigit(bare)) {
        // A value, unless a colon follows it and its digits, read as the letters they look like, make a
        // label exactly ("1K:" is "TK:").
        if (!word.trimmed().endsWith(u':')) {
            return std::nullopt;
        }
        const auto looksLike = [](QChar read, QChar letter) {
            static const QHash<QChar, QString> kLetters{{u'1', QStringLiteral("TIL")},
                                                        {u'0', QStringLiteral("O")},
                                                        {u'5', QStringLiteral("S")},
                                                        {u'8', QStringLiteral("B")}};
            return read == letter || kLetters.value(read).contains(letter);
        };
        for (const QString& label : labels) {
            const QString upper = label.toUpper();
            if (upper.size() == bare.size() &&
                std::equal(bare.begin(), bare.end(), upper.begin(), [&](QChar a, QChar b) { return looksLike(a, b); })) {
                return upper;
            }
        }
        return std::nullopt;
    }
    std::optional<QString> best;
    int bestDistance = 2;
    for (const QString& label : labels) {
        const QString upper = label.toUpper();
        if (bare == upper) {
            return upper;
        }
        const int distance = editDistance(bare, upper);
        const bool allowed = upper.size() == 2 ? bare.size() == 2 : bare.size() >= 2;
        if (distance == 1 && allowed && !commonWords().contains(bare) &&
            (distance < bestDistance || (best && upper.size() > best->size()))) {
            best = upper;
            bestDistance = distance;
        }
    }
    return best;
}

QString cleanValue(const QString& value, bool number)
{
    QString text = value;
    while (text.startsWith(u'#')) {
        text.remove(0, 1);
    }
    // A stroke between two characters parts them ("12/17/26" is a date, "5|12" two cells): it is read
    // as a 1 only at either end of a value, where a lone stroke stands for the one it looks like.
    const auto parting = [&](qsizetype i) {
        const QChar c = text.at(i);
        return (c == u'|' || c == u'/') && i > 0 && i + 1 < text.size();
    };
    auto misread = [](QChar c) {
        return c == u'l' || c == u'I' || c == u'i' || c == u'|' || c == u'/' || c == u'O' || c == u'o';
    };
    auto asDigit = [](QChar c) {
        return c == u'O' || c == u'o' ? QChar(u'0') : c == u'g' ? QChar(u'9') : QChar(u'1');
    };
    if (!number) {
        // A lone letter of the same shape in both cases ("C", "O", "S") read as itself twice, once in
        // each case ("Cc"): the recogniser's doubt over its case, one letter.
        static const QString caseless = QStringLiteral("cosuvwxz");
        if (text.size() == 2 && text.at(0) != text.at(1) && text.at(0).toLower() == text.at(1).toLower() &&
            caseless.contains(text.at(0).toLower())) {
            return QString(text.at(0).toUpper());
        }
        // A code of letters and digits ("12A", "A001"): a misread digit stands next to a digit.
        bool changed = true;
        while (changed) {
            changed = false;
            for (qsizetype i = 0; i < text.size(); ++i) {
                const bool besideDigit = (i > 0 && text.at(i - 1).isDigit()) || (i + 1 < text.size() && text.at(i + 1).isDigit());
                if (misread(text.at(i)) && besideDigit && !parting(i)) {
                    text[i] = asDigit(text.at(i));
                    changed = true;
                }
            }
        }
        return text;
    }
    // In a number, a hand's looped 9 also reads as "g"; no letter of a code is a "g" either way.
    const auto misreadInNumber = [&](QChar c) { return misread(c) || c == u'g'; };
    const bool rest =
        !text.isEmpty() && std::all_of(text.begin(), text.end(), [&](QChar c) { return c.isDigit() || misreadInNumber(c); });
    if (!rest) {
        return text;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (parting(i)) {
            return text; // two numbers, no number
        }
    }
    for (QChar& c : text) {
        if (misreadInNumber(c)) {
            c = asDigit(c);
        }
    }
    return text;
}

bool fitsLabel(const QString& value, const QString& label, const ValueKinds& kinds)
{
    // A "Q" beside a digit is a 0 with a speck as often as a letter, which cannot be told: no value.
    const bool doubtfulQ = std::any_of(value.begin(), value.end(), [](QChar c) { return c == u'Q' || c == u'q'; }) && hasDigit(value);
    if (value.isEmpty() || doubtfulQ) {
        return false;
    }
    if (kinds.numberLabels.contains(label, Qt::CaseInsensitive)) {
        return std::all_of(value.begin(), value.end(), [](QChar c) { return c.isDigit(); });
    }
    if (kinds.letterLabels.contains(label, Qt::CaseInsensitive)) {
        return value.size() <= 2 && std::all_of(value.begin(), value.end(), [](QChar c) { return c.isLetter(); });
    }
    return hasDigit(value) && std::all_of(value.begin(), value.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

QList<PlacedText> labelledLines(const std::vector<PlacedText>& words, const QStringList& labels,
                                const ValueKinds& kinds, const std::vector<QRect>& walls, const std::vector<QRect>& unread,
                                const std::vector<QRect>& dropped, const ValueCheck& confirm)
{
    std::vector<Word*> all;
    // The value a word gives label once cleaned.
    auto valueOf = [&](const Word& word, const QString& label) {
        return cleanValue(withoutMarks(word.placed.text), kinds.numberLabels.contains(label, Qt::CaseInsensitive));
    };
    auto fits = [&](const Word& word, const QString& label) { return fitsLabel(valueOf(word, label), label, kinds); };

    // The geometry below works on level writing: each box is moved up or down by the slope at its middle,
    // and moved back in the lines returned.
    const double slope = writingSlope(words);
    const auto unlevelled = [&](QRectF box) { return box.translated(0.0, slope * box.center().x()); };
    // Whether a rule parts a label from a word (boxes levelled; the rules are not, and are taken back to
    // the levelled boxes' place).
    auto walled = [&](const Word& label, const Word& other) {
        return walledOff(unlevelled(label.placed.box), unlevelled(other.placed.box), walls);
    };
    // Whether ink read as nothing stands between a label and a word, or a character of the word's height
    // next to it on its line (a "1" left unread before a "7"): then the word is not known to be the
    // label's whole value.
    // Ink of the value's height standing within a character's width of it on its line, that did not make
    // it into the value: a character of it read as a word of its own, dropped or left unread.
    auto besideValue = [&](const QRectF& box, const QRectF& other, const QString& text) {
        const qsizetype characters = std::max<qsizetype>(1, withoutSurroundingPunctuation(text).size());
        const double reach = std::max(kCharacterRoom * box.height(), box.width() / double(characters));
        const bool inBand = other.center().y() > box.top() && other.center().y() < box.bottom();
        return inBand && other.height() >= kLostCharacterHeight * box.height() &&
               other.height() * kLostCharacterHeight <= box.height() && other.width() >= kLostCharacterWidth * box.height() &&
               other.right() > box.left() - reach && other.left() < box.right() + reach && overlapOfSmaller(other, box) < kOwnInk;
    };
    auto unreadNear = [&](const Word& label, const Word& value) {
        const QRectF box = unlevelled(value.placed.box);
        const double reach = kLostCharacterGap * box.height();
        const bool lost = walledOff(unlevelled(label.placed.box), box, unread) ||
                          std::any_of(unread.begin(), unread.end(), [&](const QRect& ink) {
                              const QRectF other(ink);
                              const bool inBand = other.center().y() > box.top() && other.center().y() < box.bottom();
                              return inBand && other.height() >= kLostCharacterHeight * box.height() &&
                                     other.width() >= kLostCharacterWidth * box.height() &&
                                     other.right() > box.left() - reach && other.left() < box.right() + reach &&
                                     overlapOfSmaller(other, box) < kOwnInk;
                          });
        if (lost || std::any_of(dropped.begin(), dropped.end(), [&](const QRect& ink) {
                return besideValue(box, QRectF(ink), value.placed.text);
            })) {
            return true;
        }
        // A word without digits beside it that no label reads as (a "0" read as the letter "O" apart from
        // its "1"), unless a "#" between them starts a value of its own ("#2A#9"). A number beside it is
        // another value or a second number of the cell, which numberFollows tells.
        return std::any_of(all.begin(), all.end(), [&](const Word* other) {
            const bool right = other->placed.box.center().x() > value.placed.box.center().x();
            const bool hashBetween = (right ? other->placed.text : value.placed.text).startsWith(u'#');
            return other != &value && other != &label && other->label.isEmpty() && !hashBetween &&
                   !hasDigit(other->placed.text) && besideValue(value.placed.box, other->placed.box, value.placed.text);
        });
    };
    std::vector<PlacedText> level = splitAtHashes(words);
    for (PlacedText& word : level) {
        word.box.translate(0.0, -slope * word.box.center().x());
    }
    std::vector<std::vector<Word>> lines = intoLines(std::move(level));
    for (size_t l = 0; l < lines.size(); ++l) {
        auto& line = lines[l];
        joinPieces(line, labels);
        for (size_t i = 0; i < line.size(); ++i) {
            Word& word = line[i];
            word.line = int(l);
            const auto label = matchLabel(word.placed.text, labels);
            if (!label) {
                continue;
            }
            // A label with digits in it matched letter for letter, a colon after it: as good as exact.
            const QString bare = withoutSurroundingPunctuation(word.placed.text).toUpper();
            word.exactLabel = bare == *label || hasDigit(bare);
            if (!word.exactLabel && word.placed.confidence < kMinLabelConfidence) {
                continue;
            }
            // A nearly-right label counts only where a label stands: first in its line or column. In running
            // text a word like "raKe" is more likely a word of its own.
            const bool startsColumn =
                i == 0 || gapBetween(line[i - 1], word) > kColumnGap * word.placed.box.height();
            // A two-letter word is one letter away from many words: only a sure reading counts there.
            const bool sure = label->size() > 2 || word.placed.confidence >= kSureShortLabel;
            if (word.exactLabel || (startsColumn && sure)) {
                word.label = *label;
            }
        }
    }

    for (auto& line : lines) {
        const Word* labelLeft = nullptr;
        for (Word& word : line) {
            all.push_back(&word);
            if (!word.label.isEmpty()) {
                labelLeft = &word;
            } else if (labelLeft && gapBetween(*labelLeft, word) < kMaxRight * labelLeft->placed.box.height()) {
                word.owned = true;
            }
        }
    }
    std::vector<const Word*> labelWords;
    for (const Word* word : all) {
        if (!word->label.isEmpty()) {
            labelWords.push_back(word);
        }
    }
    // The value of each label, in reading order.
    std::vector<std::pair<Word*, Word*>> pairs;
    for (Word* label : all) {
        if (label->label.isEmpty()) {
            continue;
        }
        const QRectF box = label->placed.box;
        const double height = std::max(1.0, box.height());
        Word* right = nullptr;
        double rightGap = kMaxRight * height;
        for (Word& other : lines[size_t(label->line)]) {
            const double gap = other.placed.box.left() - box.right();
            if (&other == label || other.used || gap < -kOverreach * height || gap >= rightGap) {
                continue;
            }
            right = &other;
            rightGap = gap;
        }
        // A word of another line that stands across the label's middle, between it and the word found on
        // its line, is nearer: a line is set by its first word, and a big value beside a small label may
        // have joined the line of the small writing above it. Where that word is another label's, which
        // of the two the label's value is cannot be told.
        Word* across = nullptr;
        for (Word* other : all) {
            const QRectF b = other->placed.box;
            const double gap = b.left() - box.right();
            if (other->line == label->line || b.top() >= box.center().y() || b.bottom() <= box.center().y() ||
                gap < -kOverreach * height || gap >= rightGap || !hasLetterOrDigit(other->placed.text)) {
                continue;
            }
            across = other;
            rightGap = gap;
        }
        if (across) {
            right = across;
        }
        // A word right of the label that stands higher than the label, its middle and its foot, towards
        // another label above it in its column, may be the value of that label's row: writing that slopes
        // more steeply than the rows can be levelled brings the row above's value down beside the label.
        // Which row it belongs to cannot be told. (A big value beside a small label reaches over and under
        // it.)
        const auto fromRowAbove = [&](const Word& word) {
            const double middle = word.placed.box.center().y();
            return middle < box.center().y() - kRaisedValue * height && word.placed.box.bottom() < box.bottom() &&
                   std::any_of(labelWords.begin(), labelWords.end(), [&](const Word* other) {
                       const QRectF b = other->placed.box;
                       return other != label && b.center().y() < middle && b.bottom() < box.top() + kOverreach * height &&
                              b.right() > box.left() && b.left() < box.right() && box.top() - b.bottom() < kMaxBelow * height;
                   });
        };
        const bool undecided = (across && (across->used || across->owned)) || (right && fromRowAbove(*right));
        // Right of it, unless the next thing right of it is another label or a word of letters (a row of
        // labels over a row of values, "SCENE TIME" over "14 9:05"): then below it. The value is the word
        // that stands there, whatever it reads as: a number that does not fit the label (a date, a time)
        // is no reason to look further for one that does, which would be another field's.
        // Whether the word at the value's place is the label's value: it fits, no other number stands
        // with it in the cell, and no unread ink leaves it in doubt.
        const auto isItsValue = [&](const Word& word) {
            return fits(word, label->label) &&
                   !numberFollows(word, lines[size_t(word.line)], label->label, kinds, labelWords, walled) &&
                   !unreadNear(*label, word);
        };
        Word* value = nullptr;
        bool settled = undecided; // the place of the label's value is taken, by a value or by a number that is none
        if (!undecided && right && right->label.isEmpty() && !walled(*label, *right) &&
            (hasDigit(right->placed.text) || fits(*right, label->label))) {
            settled = true;
            if (isItsValue(*right)) {
                value = right;
            }
        }
        if (!settled) {
            Word* below = nullptr;
            double nearest = 0.0;
            for (Word* other : all) {
                const QRectF b = other->placed.box;
                const double gap = b.top() - box.bottom();
                const bool inColumn = b.right() > box.left() - 0.5 * height && b.left() < box.right() + kMaxAside * height;
                // A word right of another label is that label's value, no value of this one; but where it
                // is the nearest word below, the next one further down is no value of this label either.
                if (other == label || other->used || !other->label.isEmpty() ||
                    other->line == label->line || !inColumn || gap < -kOverreach * height || gap >= kMaxBelow * height ||
                    !hasLetterOrDigit(other->placed.text) || walled(*label, *other)) {
                    continue;
                }
                const double distance = std::hypot(b.left() - box.left(), std::max(0.0, gap));
                if (!below || distance < nearest) {
                    below = other;
                    nearest = distance;
                }
            }
            if (below && !below->owned && isItsValue(*below)) {
                value = below;
            }
        }
        if (value) {
            value->used = true;
            // A value that hangs on a doubtful character is no value: a misread digit would name the
            // take after another one. The label is left without it.
            // A value given is read once more, prepared another way, where the caller can: a digit misread
            // with confidence in one preparation is seldom misread the same way in another.
            PlacedText asRead = value->placed;
            asRead.text = valueOf(*value, label->label);
            asRead.box = unlevelled(asRead.box);
            // Without the "#" before it ("#12"): its characters alone are read again.
            const QString& raw = value->placed.text;
            const qsizetype hashes = std::find_if(raw.begin(), raw.end(), [](QChar c) { return c != u'#'; }) - raw.begin();
            if (hashes > 0 && hashes < raw.size()) {
                asRead.box.setLeft(asRead.box.left() + asRead.box.width() * double(hashes) / double(raw.size()));
            }
            const bool doubtful = value->placed.weakest < kDoubtfulValueCharacter;
            const bool given = doubtful ? value->placed.weakest > 0.0f && confirm && confirm(asRead, label->label)
                                        : !confirm || confirm(asRead, label->label);
            if (given) {
                pairs.emplace_back(label, value);
            }
        }
    }

    QList<PlacedText> result;
    for (auto& line : lines) {
        std::optional<PlacedText> run;
        auto flush = [&] {
            if (run) {
                result.append(*run);
                run.reset();
            }
        };
        for (Word& word : line) {
            if (word.used) {
                continue;
            }
            if (!word.label.isEmpty()) {
                const auto pair = std::find_if(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == &word; });
                if (pair != pairs.end()) {
                    flush();
                    PlacedText value = pair->second->placed;
                    value.text = valueOf(*pair->second, word.label);
                    PlacedText labelText = word.placed;
                    labelText.text = word.label;
                    result.append(joined(labelText, value, QStringLiteral(" ")));
                }
                continue;
            }
            run = run ? joined(*run, word.placed, QStringLiteral(" ")) : word.placed;
        }
        flush();
    }
    for (PlacedText& line : result) {
        line.box.translate(0.0, slope * line.box.center().x());
    }
    return result;
}

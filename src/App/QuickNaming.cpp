// The quick-naming grammar.
#include "App/QuickNaming.h"

#include <QRegularExpression>

#include <algorithm>
#include <charconv>

namespace {

bool isSeparator(QChar c)
{
    switch (c.unicode()) {
    case u' ':
    case u'\t':
    case u',':
    case u'/':
    case u'_':
    case u'-':
    case u'.':
    case u'\u00B7': // middle dot
        return true;
    default:
        return false;
    }
}

// A labelled piece begins with a letter of any script (Hangul too); every other piece is positional.
// Only the first code point counts, so a letter outside the Basic Multilingual Plane is read whole.
bool beginsWithLetter(const QString& piece)
{
    const char32_t first = piece.at(0).isHighSurrogate() && piece.size() > 1
                               ? QChar::surrogateToUcs4(piece.at(0), piece.at(1))
                               : piece.at(0).unicode();
    return QChar::isLetter(first) || QChar::category(first) == QChar::Number_Letter;
}

// Both patterns end at \z: "$" would also match before a final line break and let "37\n" through.
const QRegularExpression& positionalPattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\A[0-9]+[A-Z]?\\z"));
    return pattern;
}

// The labels are tried in the order written (SE before S, EP before E); the letter after a value is
// greedy, and the look-ahead makes the value end at the next label or at the end of the piece.
const QRegularExpression& labelPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("(SE|EP|E|S|C|T)([0-9]+[A-Z]?)(?=SE|EP|E|S|C|T|\\z)"));
    return pattern;
}

} // namespace

std::optional<QuickNaming> QuickNaming::parse(const QString& line)
{
    // QString::toUpper is the Unicode mapping, the same in every locale.
    QStringList pieces;
    QString piece;
    for (const QChar c : line.toUpper()) {
        if (isSeparator(c)) {
            if (!piece.isEmpty()) {
                pieces.append(piece);
            }
            piece.clear();
        } else {
            piece.append(c);
        }
    }
    if (!piece.isEmpty()) {
        pieces.append(piece);
    }
    if (pieces.isEmpty()) {
        return std::nullopt;
    }

    const qsizetype labelled = std::count_if(pieces.begin(), pieces.end(), beginsWithLetter);
    QuickNaming result;
    if (labelled == 0) {
        if (pieces.size() > 5) {
            return std::nullopt;
        }
        for (const QString& p : pieces) {
            if (!positionalPattern().match(p).hasMatch()) {
                return std::nullopt;
            }
        }
        const qsizetype count = pieces.size();
        if (count >= 3) {
            result.take = takeNumber(pieces.last());
            if (!result.take) {
                return std::nullopt;
            }
        }
        // The pieces before the take, read from the right: cut, scene, episode, season.
        const qsizetype named = count >= 3 ? count - 1 : count;
        std::optional<QString>* fields[] = {&result.cut, &result.scene, &result.episode, &result.season};
        for (qsizetype i = 0; i < named; ++i) {
            *fields[i] = pieces.at(named - 1 - i);
        }
    } else if (labelled == pieces.size()) {
        for (const QString& p : pieces) {
            const auto pairs = labeledPairs(p);
            if (!pairs) {
                return std::nullopt;
            }
            for (const auto& [label, value] : *pairs) {
                if (label == u"SE") {
                    result.season = value;
                } else if (label == u"EP" || label == u"E") {
                    result.episode = value;
                } else if (label == u"S") {
                    result.scene = value;
                } else if (label == u"C") {
                    result.cut = value;
                } else {
                    result.take = takeNumber(value);
                    if (!result.take) {
                        return std::nullopt;
                    }
                }
            }
        }
    } else {
        return std::nullopt; // labelled and positional pieces in one line
    }

    if (result == QuickNaming{}) {
        return std::nullopt;
    }
    return result;
}

std::optional<QList<QPair<QString, QString>>> QuickNaming::labeledPairs(const QString& piece)
{
    if (!labelPattern().isValid()) {
        return std::nullopt;
    }
    QList<QPair<QString, QString>> pairs;
    qsizetype end = 0;
    QRegularExpressionMatchIterator matches = labelPattern().globalMatch(piece);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (match.capturedStart(0) != end) {
            return std::nullopt; // a gap before this match
        }
        end = match.capturedEnd(0);
        pairs.append({match.captured(1), match.captured(2)});
    }
    if (pairs.isEmpty() || end != piece.size()) {
        return std::nullopt;
    }
    return pairs;
}

std::optional<qint64> QuickNaming::takeNumber(const QString& value)
{
    static const QRegularExpression digits(QStringLiteral("\\A[0-9]+\\z"));
    if (!digits.match(value).hasMatch()) {
        return std::nullopt;
    }
    const QByteArray text = value.toLatin1();
    qint64 number = 0;
    const auto [rest, error] = std::from_chars(text.constData(), text.constData() + text.size(), number);
    if (error != std::errc() || rest != text.constData() + text.size() || number < 1) {
        return std::nullopt; // beyond the 64-bit range, or zero
    }
    return number;
}

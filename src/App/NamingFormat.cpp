// Clip-name composition and the naming format's JSON form.
#include "App/NamingFormat.h"

#include "Platform/TextTrim.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <charconv>

namespace {

// Builds clip names from naming fields and a layout, and stores that layout as JSON. compose()
// puts the parts together in a fixed order, passing numbers through padded() and the season
// through seasonTag(). The previews run sample fields through the same compose(), so they follow
// each change to the rules. toJson() and fromJson() must agree on the key names; fromJson() starts
// from the defaults and accepts or refuses the value as a whole.
bool isBlank(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

// The whole number a text spells (an optional sign, then ASCII digits only), within 64 bits.
std::optional<qint64> wholeNumber(const QString& text)
{
    // Anchoring makes the whole text match, so "12A" or "1 2" is no number and padded() leaves it
    // as typed.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
    if (!pattern.match(text).hasMatch()) {
        return std::nullopt;
    }
    // from_chars refuses a leading "+", so it is dropped after the pattern check.
    const QByteArray digits = (text.startsWith(u'+') ? text.mid(1) : text).toLatin1();
    qint64 value = 0;
    const auto [end, error] = std::from_chars(digits.constData(), digits.constData() + digits.size(), value);
    // Digits beyond 64 bits, such as 9223372036854775808, end here with a range error and are kept
    // as text by the caller.
    if (error != std::errc() || end != digits.constData() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

QString trimBlanks(const QString& text) { return trimmedBy(text, isBlank); }

QString NamingFormat::padded(const QString& value, int digits)
{
    if (value.isEmpty()) {
        return value;
    }
    const auto number = wholeNumber(value);
    if (!number) {
        return value;
    }
    // The text is still normalised at these widths: "007" becomes "7".
    if (digits < 2) {
        return QString::number(*number);
    }
    // The width is a minimum and includes the sign. At width 3, "5" gives "005", "-5" gives "-05",
    // "0012" gives "012" and "1234" stays whole.
    return QString::asprintf("%0*lld", digits, static_cast<long long>(*number));
}

QString NamingFormat::seasonTag(const QString& season) const
{
    const QString trimmed = trimBlanks(season);
    // A blank season returns before the separator is added, so the name does not start with a
    // stray one.
    if (trimmed.isEmpty()) {
        return {};
    }
    return (includePrefix ? QStringLiteral("SE") : QString()) + padded(trimmed, seasonDigits) + separator;
}

QString NamingFormat::compose(const NamingFields& fields, std::optional<qint64> take, const QString& extra) const
{
    auto prefix = [this](const char* letters) { return includePrefix ? QString::fromLatin1(letters) : QString(); };
    QString name = seasonTag(fields.season);
    if (!fields.episode.isEmpty()) {
        name += prefix("E") + padded(fields.episode, episodeDigits) + separator;
    }
    // Scene and cut are written even when empty; an empty scene still leaves its prefix and
    // separator.
    name += prefix("S") + padded(fields.scene, sceneDigits) + separator;
    name += prefix("C") + padded(fields.cut, cutDigits) + separator;
    if (take) {
        name += prefix("T") + padded(QString::number(*take), takeDigits) + separator;
    }
    // The camera adds no separator after itself. Each optional part below brings its own in front,
    // so the name never ends in a dangling one: rate "25" and extra "TEST" give "A_25fps_TEST".
    name += fields.cameraName;
    if (const QString rate = trimBlanks(fields.frameRatePart()); !rate.isEmpty()) {
        name += separator + rate + QStringLiteral("fps");
    }
    if (const QString more = trimBlanks(extra); !more.isEmpty()) {
        name += separator + more;
    }
    return name;
}

namespace {

// The sample naming of the previews: scene 1, cut 2, camera A, with the given season and episode.
NamingFields sampleFields(const QString& season, const QString& episode)
{
    NamingFields fields;
    fields.cameraName = QStringLiteral("A");
    fields.season = season;
    fields.episode = episode;
    fields.scene = QStringLiteral("1");
    fields.cut = QStringLiteral("2");
    return fields;
}

// With the default layout the plain preview begins "S001_C002_T03_A"; an episode puts "E01_" in
// front of that, and a season "SE01_" before the episode.
constexpr qint64 kSampleTake = 3;

} // namespace

QString NamingFormat::preview() const { return compose(sampleFields({}, {}), kSampleTake); }

QString NamingFormat::previewWithEpisode() const { return compose(sampleFields({}, "1"), kSampleTake); }

QString NamingFormat::previewWithSeason() const { return compose(sampleFields("1", "1"), kSampleTake); }

QByteArray NamingFormat::toJson() const
{
    // fromJson() looks these keys up by the same spelling. A key renamed on one side only would be
    // read as missing and silently fall back to its default.
    QJsonObject object;
    object["separator"] = separator;
    object["sceneDigits"] = sceneDigits;
    object["cutDigits"] = cutDigits;
    object["takeDigits"] = takeDigits;
    object["episodeDigits"] = episodeDigits;
    object["seasonDigits"] = seasonDigits;
    object["includePrefix"] = includePrefix;
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<NamingFormat> NamingFormat::fromJson(const QByteArray& data)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    // A valid document that is an array is refused too, while an empty object yields the default
    // format.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    NamingFormat format;
    // The lambda below cannot return from fromJson(), so it records a refusal here, and the flag
    // is checked once all widths are read.
    bool readable = true;

    auto readWidth = [&](const char* key, int& field) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull()) {
            return;
        }
        // A width must be a whole JSON number; "3" (a string) or 2.5 is of the wrong type.
        const double number = value.toDouble();
        if (!value.isDouble() || number != double(qint64(number))) {
            readable = false;
            return;
        }
        if (number < 0 || number > kMaxDigits) {
            readable = false; // a width no one chose: refused, not padded to absurd lengths
            return;
        }
        field = int(number);
    };

    const QJsonValue separator = object.value(QLatin1String("separator"));
    if (!separator.isUndefined() && !separator.isNull()) {
        if (!separator.isString()) {
            return std::nullopt;
        }
        const QString text = separator.toString();
        // The length counts UTF-16 units. An empty separator is accepted and joins the parts
        // directly.
        if (text.size() > kMaxSeparatorLength) {
            return std::nullopt;
        }
        for (const QChar c : text) {
            // A "/" would split the file name into folders. The category test also catches control
            // characters above 0x20, such as 0x7F.
            if (c == u'/' || c.unicode() < 0x20 || c.category() == QChar::Other_Control) {
                return std::nullopt;
            }
        }
        format.separator = text;
    }
    readWidth("sceneDigits", format.sceneDigits);
    readWidth("cutDigits", format.cutDigits);
    readWidth("takeDigits", format.takeDigits);
    readWidth("episodeDigits", format.episodeDigits);
    readWidth("seasonDigits", format.seasonDigits);

    const QJsonValue prefix = object.value(QLatin1String("includePrefix"));
    if (!prefix.isUndefined() && !prefix.isNull()) {
        if (!prefix.isBool()) {
            return std::nullopt;
        }
        format.includePrefix = prefix.toBool();
    }
    // One bad width discards the whole format, including the fields that were read correctly.
    if (!readable) {
        return std::nullopt;
    }
    return format;
}

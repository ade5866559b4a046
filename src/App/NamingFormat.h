// The clip-name layout: separator, digit widths and prefix letters, its stored JSON form and the
// composition of a clip name from its parts.
#pragma once

#include "Values/NamingFields.h"

#include <QByteArray>
#include <QString>

#include <optional>

struct NamingFormat {
    QString separator = QStringLiteral("_");
    int sceneDigits = 3;
    int cutDigits = 3;
    int takeDigits = 2;
    int episodeDigits = 2;
    int seasonDigits = 2;
    bool includePrefix = true; // "SE", "E", "S", "C" and "T" before season, episode, scene, cut and take

    // The widest zero padding and the longest separator a format may hold: a hand-edited settings file
    // beyond them is refused rather than turned into absurd file names.
    static constexpr int kMaxDigits = 9;
    static constexpr int kMaxSeparatorLength = 3;

    // A whole decimal number (optional sign, digits, within 64 bits) zero-filled to digits after its
    // sign; its plain decimal text below width 2; any other text as it is.
    static QString padded(const QString& value, int digits);

    // "SE", the trimmed season padded and the separator; empty for a blank season.
    QString seasonTag(const QString& season) const;
    // The clip name without extension, of the fields' season, episode, scene, cut, camera and frame-rate
    // part, the take number and the extra text. The scene, cut, episode and camera are used as typed; the
    // season, frame rate and extra text are trimmed; empty parts are left out as the layout says.
    QString compose(const NamingFields& fields, std::optional<qint64> take, const QString& extra = {}) const;

    // Sample names for the naming-format editors (without extension).
    QString preview() const;
    QString previewWithEpisode() const;
    QString previewWithSeason() const;

    // The stored form: one compact JSON object with all seven keys.
    QByteArray toJson() const;
    // Each key on its own: missing or null takes the default; a value of the wrong type, a width outside
    // 0…kMaxDigits or a separator that is too long or holds "/" or a control character makes the whole
    // value unreadable (none).
    static std::optional<NamingFormat> fromJson(const QByteArray& data);

    friend bool operator==(const NamingFormat&, const NamingFormat&) = default;
};

// Trims the space characters of Unicode and the tab at both ends; line breaks stay.
QString trimBlanks(const QString& text);

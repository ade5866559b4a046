// Reading and decoding the trigger profiles file; a damaged user file is reported, never silently used.
#include "Trigger/TriggerProfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace {
// Finds, reads and validates the profiles file, and converts the hexadecimal text held in a
// profile. loadWithMessage passes the user's path and the built-in path to loadFrom, which tries
// them in order and calls decode on each file it can open. decode reads members through the small
// typed helpers and gives up at the first bad one. Reasons for failure travel back as text and are
// gathered into one message. hex is separate: decode stores the hexadecimal members as plain text
// without checking their digits.
constexpr int kHexBase = 16;
constexpr qsizetype kMaxHexDigits = 8; // anything longer cannot fit 32 bits

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

QString memberError(const QString& key, const char* member)
{
    // The two-argument arg fills both places in one pass, so a key that itself contains "%2" is
    // left as it is.
    return QStringLiteral("프로파일 \"%1\"의 \"%2\" 항목이 없거나 형식이 맞지 않습니다").arg(key, QLatin1String(member));
}

bool readString(const QJsonObject& object, const char* member, QString& out)
{
    // An absent member gives an undefined value, which fails the type test just as a wrong type
    // does; out is then left untouched.
    const QJsonValue value = object.value(QLatin1String(member));
    if (!value.isString()) {
        return false;
    }
    out = value.toString();
    return true;
}

bool readBool(const QJsonObject& object, const char* member, bool& out)
{
    const QJsonValue value = object.value(QLatin1String(member));
    if (!value.isBool()) {
        return false;
    }
    out = value.toBool();
    return true;
}

// A whole number: JSON numbers are doubles here, so a fraction or a value beyond 2^53 does not read.
bool readInteger(const QJsonObject& object, const char* member, int64_t& out)
{
    constexpr double kMaxExact = 9007199254740992.0; // 2^53
    const QJsonValue value = object.value(QLatin1String(member));
    if (!value.isDouble()) {
        return false;
    }
    const double number = value.toDouble();
    // The range test also keeps the cast below defined. 3.0 reads as 3, while 3.5 fails because
    // trunc gives 3. Negative whole numbers pass; VancFlagTrigger::evaluate checks the index
    // against the payload.
    if (!std::isfinite(number) || std::trunc(number) != number || std::abs(number) > kMaxExact) {
        return false;
    }
    out = int64_t(number);
    return true;
}
} // namespace

uint32_t VancFlagProfile::hex(const QString& text)
{
    // A view into text, so trimming the prefix and zeros copies nothing; text outlives it.
    QStringView digits(text);
    if (text.toLower().startsWith(QLatin1String("0x"))) {
        digits = digits.mid(2);
    }
    // Digits only: no sign, no spaces, no second prefix (toUInt would accept all three).
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), isHexDigit)) {
        return 0;
    }
    // Leading zeros go first so that the length test measures size, not padding: "0x0000000012"
    // has ten digits but shrinks to "12" and gives 18. One digit is kept, so "000" still converts,
    // to 0.
    while (digits.size() > 1 && digits.front() == u'0') {
        digits = digits.mid(1);
    }
    if (digits.size() > kMaxHexDigits) {
        return 0; // does not fit 32 bits
    }
    bool ok = false;
    const uint value = digits.toUInt(&ok, kHexBase);
    return ok ? uint32_t(value) : 0;
}

namespace TriggerProfiles {

QString userFilePath()
{
    const QStringList movies = QStandardPaths::standardLocations(QStandardPaths::MoviesLocation);
    if (movies.isEmpty() || movies.first().isEmpty()) {
        return {};
    }
    // Only builds the path; whether the file exists is tested in loadFrom.
    return QDir(movies.first()).filePath(QStringLiteral("%1/%2").arg(QLatin1String(kFolderName), QLatin1String(kFileName)));
}

// All or nothing: one faulty profile rejects the whole file, so callers never see a partial set.
// An empty object is valid and gives an empty map. Members with other names are ignored.
std::optional<VancFlagProfiles> decode(const QByteArray& json, QString* error)
{
    // Gives every failure the same exit: the reason is written only if the caller asked for it. On
    // success error is not touched.
    auto fail = [error](const QString& reason) -> std::optional<VancFlagProfiles> {
        if (error) {
            *error = reason;
        }
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return fail(QStringLiteral("JSON 형식 오류 (%1번째 문자)").arg(parseError.offset));
    }
    if (!document.isObject()) {
        return fail(QStringLiteral("최상위가 프로파일 목록(객체)이 아닙니다"));
    }
    VancFlagProfiles profiles;
    const QJsonObject root = document.object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        const QString key = it.key();
        if (!it.value().isObject()) {
            return fail(QStringLiteral("프로파일 \"%1\"이(가) 객체가 아닙니다").arg(key));
        }
        const QJsonObject object = it.value().toObject();
        VancFlagProfile profile;
        if (!readBool(object, "enabled", profile.enabled)) {
            return fail(memberError(key, "enabled"));
        }
        if (!readString(object, "source", profile.source)) {
            return fail(memberError(key, "source"));
        }
        if (!readString(object, "did", profile.did)) {
            return fail(memberError(key, "did"));
        }
        if (!readString(object, "sdid", profile.sdid)) {
            return fail(memberError(key, "sdid"));
        }
        if (!readInteger(object, "byteIndex", profile.byteIndex)) {
            return fail(memberError(key, "byteIndex"));
        }
        if (!readString(object, "mask", profile.mask)) {
            return fail(memberError(key, "mask"));
        }
        if (!readBool(object, "recordingWhenSet", profile.recordingWhenSet)) {
            return fail(memberError(key, "recordingWhenSet"));
        }
        // The note is optional: absent or null is no note; any other non-text value is an error.
        const QJsonValue note = object.value(QLatin1String("note"));
        if (note.isString()) {
            profile.note = note.toString();
        } else if (!note.isUndefined() && !note.isNull()) {
            return fail(memberError(key, "note"));
        }
        profiles.insert(key, profile);
    }
    return profiles;
}

Loaded loadFrom(const QStringList& candidates)
{
    Loaded loaded;
    bool found = false;
    QStringList damaged;
    for (const QString& path : candidates) {
        // A missing candidate is normal and leaves no trace in the message; only files that exist
        // can count as damaged.
        if (path.isEmpty() || !QFileInfo::exists(path)) {
            continue;
        }
        QFile file(path);
        QString reason;
        std::optional<VancFlagProfiles> profiles;
        if (!file.open(QIODevice::ReadOnly)) {
            reason = QStringLiteral("파일을 읽을 수 없습니다");
        } else {
            profiles = decode(file.readAll(), &reason);
        }
        // An engaged result wins even if it holds no profiles, and later candidates are then not
        // opened.
        if (profiles) {
            loaded.profiles = *profiles;
            found = true;
            break;
        }
        damaged.append(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), reason));
    }
    if (!damaged.isEmpty()) {
        // Earlier failures are reported even when a later candidate succeeded; found selects the
        // ending that says which case it was.
        loaded.message = QStringLiteral("트리거 프로파일 파일 오류 (%1) → %2")
                             .arg(damaged.join(QStringLiteral("; ")),
                                  found ? QStringLiteral("기본 프로파일 사용")
                                               : QStringLiteral("프로파일 없음"));
    }
    return loaded;
}

Loaded loadWithMessage()
{
    // The order gives the user's file precedence. An empty user path is skipped by loadFrom, which
    // leaves the built-in resource.
    return loadFrom({userFilePath(), QString::fromLatin1(kBuiltInPath)});
}

VancFlagProfiles load()
{
    return loadWithMessage().profiles;
}

} // namespace TriggerProfiles

// Reading rules of the session's settings and the dated-folder names.
#include "App/SafetySettings.h"

#include "App/NamingFormat.h"
#include "Platform/SafeFileName.h"
#include "Platform/Settings.h"

#include <QLocale>

namespace {

const QString kDayDateFormat = QStringLiteral("yyyy-MM-dd");

// Room for the label's prefix in a folder name of at most 255 bytes: the longest date of dateFormats,
// the "_" between them and a day number of any int.
constexpr int kLongestDateBytes = 10;
constexpr int kDayNumberBytes = 11;
constexpr int kMaxPrefixBytes = kMaxFileNameBytes - kLongestDateBytes - 1 - kDayNumberBytes;

QString posixDate(const QDateTime& date, const QString& format)
{
    // The C locale: Gregorian calendar and Western digits whatever the user's locale (POSIX dates).
    return QLocale::c().toString(date.toLocalTime(), format);
}

} // namespace

const QStringList SafetySettings::dateFormats = {QStringLiteral("yyyy-MM-dd"), QStringLiteral("yyyyMMdd"),
                                                 QStringLiteral("yyMMdd")};

bool SafetySettings::flag(const QString& key, const Settings& store) { return store.flag(key, true); }

QString SafetySettings::dayLabel(const QString& prefix, bool automatic, int number)
{
    QString label = prefix;
    label.remove(u'/').remove(u':');
    label = trimBlanks(label);
    if (!label.isEmpty()) {
        // The label names a folder: no line break or other control character, no leading dot (a hidden
        // folder), and short enough that the day number and the date always follow.
        label = trimBlanks(safeFileName(label, kMaxPrefixBytes));
    }
    if (automatic) {
        label += QString::asprintf("%02d", number);
    }
    return label;
}

QString SafetySettings::dateFolderName(const QString& format, const QString& label, bool after, const QDateTime& date)
{
    const QString dateText = posixDate(date, format);
    if (label.isEmpty()) {
        return dateText;
    }
    // Any label is kept file-safe and cut, never the date.
    const QString safeLabel = safeFileName(label, kMaxFileNameBytes - int(dateText.toUtf8().size()) - 1);
    return after ? dateText + u'_' + safeLabel : safeLabel + u'_' + dateText;
}

QString SafetySettings::dayRecordDate(const QDateTime& date) { return posixDate(date, kDayDateFormat); }

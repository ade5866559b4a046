// Reading rules of the session's settings and the dated-folder names.
#include "App/SafetySettings.h"

#include "App/NamingFormat.h"
#include "Platform/SafeFileName.h"

#include <QLocale>

#include <limits>

namespace {

constexpr int kDefaultShortTakeSeconds = 3;
constexpr int kDefaultDiskWarningGB = 50;
constexpr int kFirstDay = 1;
const QString kDayDateFormat = QStringLiteral("yyyy-MM-dd");

// Room for the label's prefix in a folder name of at most 255 bytes: the longest date of dateFormats,
// the "_" between them and a day number of any int.
constexpr int kLongestDateBytes = 10;
constexpr int kDayNumberBytes = 11;
constexpr int kMaxPrefixBytes = kMaxFileNameBytes - kLongestDateBytes - 1 - kDayNumberBytes;

// A whole number that counts as fallback when absent, unreadable or below 1, kept within int.
int atLeastOne(const Settings& store, const char* key, int fallback)
{
    const qint64 stored = store.integer(key, fallback);
    return stored < 1 ? fallback : int(qMin<qint64>(stored, std::numeric_limits<int>::max()));
}

QString posixDate(const QDateTime& date, const QString& format)
{
    // The C locale: Gregorian calendar and Western digits whatever the user's locale (POSIX dates).
    return QLocale::c().toString(date.toLocalTime(), format);
}

} // namespace

const QStringList SafetySettings::dateFormats = {QStringLiteral("yyyy-MM-dd"), QStringLiteral("yyyyMMdd"),
                                                 QStringLiteral("yyMMdd")};

bool SafetySettings::flag(const char* key) const { return flag(QString::fromLatin1(key), m_store); }

bool SafetySettings::flag(const QString& key, Settings& store) { return store.flag(key, true); }

int SafetySettings::shortTakeSeconds() const
{
    return atLeastOne(m_store, SettingsKey::shortTakeSeconds, kDefaultShortTakeSeconds);
}

int SafetySettings::diskWarningGB() const { return atLeastOne(m_store, SettingsKey::diskWarningGB, kDefaultDiskWarningGB); }

int SafetySettings::dayNumber() const { return atLeastOne(m_store, SettingsKey::dayNumber, kFirstDay); }

QString SafetySettings::dateFormat() const
{
    const QString stored = m_store.text(SettingsKey::dateFolderFormat);
    return dateFormats.contains(stored) ? stored : dateFormats.first();
}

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

QString SafetySettings::defaultDayLabel() const { return dayLabel(dateFolderPrefix(), dayNumberAuto(), dayNumber()); }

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

void SafetySettings::advanceDayIfNeeded(const QDateTime& now)
{
    if (!dayNumberAuto()) {
        return;
    }
    const QString today = posixDate(now, kDayDateFormat);
    if (!m_store.contains(SettingsKey::dayNumberLastDate)) {
        m_store.setValue(SettingsKey::dayNumberLastDate, today);
        return;
    }
    if (m_store.text(SettingsKey::dayNumberLastDate) == today) {
        return;
    }
    // One step per new day seen, however many days passed and also when the clock went back.
    m_store.setValue(SettingsKey::dayNumber, qint64(dayNumber()) + 1);
    m_store.setValue(SettingsKey::dayNumberLastDate, today);
}

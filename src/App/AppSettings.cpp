// The typed settings: every key with its type and default, and the change signal of each.
#include "App/AppSettings.h"

#include "App/SafetySettings.h"
#include "Platform/Settings.h"

#include <limits>

namespace {

// These defaults serve twice: they are read when nothing is stored, and they also replace a stored
// 0 or negative number, because atLeastOne takes one fallback for both cases.
constexpr int kDefaultShortTakeSeconds = 3;
constexpr int kDefaultDiskWarningGB = 50;
constexpr int kFirstDay = 1;

// A whole number that counts as fallback when absent, unreadable or below 1, kept within int.
int atLeastOne(const Settings& store, const char* key, int fallback)
{
    // Read as 64 bits so that a number too large for int can still be compared before it is
    // narrowed.
    const qint64 stored = store.integer(key, fallback);
    // The lower bound yields the fallback, the upper bound the nearest int: with fallback 3, a
    // stored 0 reads as 3, 7 as 7, and 3000000000 as 2147483647. Capping before the cast keeps a
    // large number from turning negative.
    return stored < 1 ? fallback : int(qMin<qint64>(stored, std::numeric_limits<int>::max()));
}

using Signal = void (AppSettings::*)();

// Pairs a store key with the member signal that reports it, so announce needs no branch per
// setting.
struct KeySignal {
    const char* key;
    Signal signal;
};

// A setting whose key has no row here still raises changed(), but its own signal stays silent, so
// a new setting needs a row as well as its accessors. Row order has no effect while each key
// appears once.
const KeySignal kKeySignals[] = {
    {SettingsKey::outputFolder, &AppSettings::outputFolderChanged},
    {SettingsKey::outputFolderBookmark, &AppSettings::outputFolderBookmarkChanged},
    {SettingsKey::recordingCodec, &AppSettings::recordingCodecChanged},
    {SettingsKey::namingFormat, &AppSettings::namingFormatChanged},
    {SettingsKey::autoRecordOnLaunch, &AppSettings::autoRecordOnLaunchChanged},
    {SettingsKey::showTakePanel, &AppSettings::showTakePanelChanged},
    {SettingsKey::shortTakeSeconds, &AppSettings::shortTakeSecondsChanged},
    {SettingsKey::preventSleep, &AppSettings::preventSleepChanged},
    {SettingsKey::recordSound, &AppSettings::recordSoundChanged},
    {SettingsKey::diskWarning, &AppSettings::diskWarningChanged},
    {SettingsKey::diskWarningGB, &AppSettings::diskWarningGBChanged},
    {SettingsKey::dateFolder, &AppSettings::dateFolderChanged},
    {SettingsKey::dateFolderFormat, &AppSettings::dateFolderFormatChanged},
    {SettingsKey::dateFolderPrefix, &AppSettings::dateFolderPrefixChanged},
    {SettingsKey::dayNumberAuto, &AppSettings::dayNumberAutoChanged},
    {SettingsKey::dayNumber, &AppSettings::dayNumberChanged},
    {SettingsKey::dayLabelAfter, &AppSettings::dayLabelAfterChanged},
    {SettingsKey::dayNumberLastDate, &AppSettings::dayNumberLastDateChanged},
    {SettingsKey::confirmQuit, &AppSettings::confirmQuitChanged},
    {SettingsKey::appearance, &AppSettings::appearanceChanged},
};

} // namespace

AppSettings::AppSettings(QObject* parent) : AppSettings(Settings::shared(), parent) {}

// The store is held by reference, not owned, and nothing is read from it here: each getter asks it
// afresh, so no cached value can go stale.
AppSettings::AppSettings(Settings& store, QObject* parent) : QObject(parent), m_store(store)
{
    // The setters emit nothing themselves. Their signals come from this connection, which is also
    // how a write by another object on the same store is noticed.
    connect(&m_store, &Settings::changed, this, &AppSettings::announce);
}

void AppSettings::announce(const QString& key)
{
    // A linear search is enough for a table this short; at most one specific signal is emitted per
    // announced key.
    for (const KeySignal& entry : kKeySignals) {
        if (key == QLatin1String(entry.key)) {
            emit(this->*entry.signal)();
            break;
        }
    }
    // Emitted after the specific signal and outside the loop, so keys without a row, such as those
    // of a single device, are reported too.
    emit changed();
}

// MARK: output folder, codec and naming format

QString AppSettings::outputFolder() const { return m_store.text(SettingsKey::outputFolder); }
void AppSettings::setOutputFolder(const QString& path) { m_store.setValue(SettingsKey::outputFolder, path); }

QByteArray AppSettings::outputFolderBookmark() const { return m_store.data(SettingsKey::outputFolderBookmark); }
void AppSettings::setOutputFolderBookmark(const QByteArray& record)
{
    m_store.setValue(SettingsKey::outputFolderBookmark, record);
}

std::optional<RecordingCodec> AppSettings::recordingCodec() const
{
    return recordingCodecFromLabel(m_store.text(SettingsKey::recordingCodec));
}
// Stored as the label text, the form recordingCodec() turns back into a codec.
void AppSettings::setRecordingCodec(RecordingCodec codec) { m_store.setValue(SettingsKey::recordingCodec, label(codec)); }

std::optional<NamingFormat> AppSettings::namingFormat() const
{
    const QByteArray stored = m_store.data(SettingsKey::namingFormat);
    // Absent and empty data both mean that no format is stored, so the parser only sees actual
    // bytes.
    if (stored.isEmpty()) {
        return std::nullopt;
    }
    return NamingFormat::fromJson(stored);
}
void AppSettings::setNamingFormat(const NamingFormat& format)
{
    m_store.setValue(SettingsKey::namingFormat, format.toJson());
}

// MARK: switches

bool AppSettings::autoRecordOnLaunch() const { return SafetySettings::flag(SettingsKey::autoRecordOnLaunch, m_store); }
void AppSettings::setAutoRecordOnLaunch(bool on) { m_store.setValue(SettingsKey::autoRecordOnLaunch, on); }
// The switches read through SafetySettings::flag take their default from there; m_store is passed
// along so that a session on its own store does not read another one.
bool AppSettings::showTakePanel() const { return SafetySettings::flag(SettingsKey::showTakePanel, m_store); }
void AppSettings::setShowTakePanel(bool on) { m_store.setValue(SettingsKey::showTakePanel, on); }
bool AppSettings::preventSleep() const { return SafetySettings::flag(SettingsKey::preventSleep, m_store); }
void AppSettings::setPreventSleep(bool on) { m_store.setValue(SettingsKey::preventSleep, on); }
bool AppSettings::diskWarning() const { return SafetySettings::flag(SettingsKey::diskWarning, m_store); }
void AppSettings::setDiskWarning(bool on) { m_store.setValue(SettingsKey::diskWarning, on); }
bool AppSettings::confirmQuit() const { return SafetySettings::flag(SettingsKey::confirmQuit, m_store); }
void AppSettings::setConfirmQuit(bool on) { m_store.setValue(SettingsKey::confirmQuit, on); }

// From here on the default is the explicit false, and the read goes straight to the store.
bool AppSettings::recordSound() const { return m_store.flag(SettingsKey::recordSound, false); }
void AppSettings::setRecordSound(bool on) { m_store.setValue(SettingsKey::recordSound, on); }
bool AppSettings::dateFolder() const { return m_store.flag(SettingsKey::dateFolder, false); }
void AppSettings::setDateFolder(bool on) { m_store.setValue(SettingsKey::dateFolder, on); }
bool AppSettings::dayNumberAuto() const { return m_store.flag(SettingsKey::dayNumberAuto, false); }
void AppSettings::setDayNumberAuto(bool on) { m_store.setValue(SettingsKey::dayNumberAuto, on); }
bool AppSettings::dayLabelAfter() const { return m_store.flag(SettingsKey::dayLabelAfter, false); }
void AppSettings::setDayLabelAfter(bool after) { m_store.setValue(SettingsKey::dayLabelAfter, after); }

// MARK: whole numbers

int AppSettings::shortTakeSeconds() const
{
    return atLeastOne(m_store, SettingsKey::shortTakeSeconds, kDefaultShortTakeSeconds);
}
// Stored as given, without a range check; the limits apply on reading, so after setting 0 the
// getter returns 3.
void AppSettings::setShortTakeSeconds(int seconds) { m_store.setValue(SettingsKey::shortTakeSeconds, seconds); }
int AppSettings::diskWarningGB() const { return atLeastOne(m_store, SettingsKey::diskWarningGB, kDefaultDiskWarningGB); }
void AppSettings::setDiskWarningGB(int gb) { m_store.setValue(SettingsKey::diskWarningGB, gb); }
int AppSettings::dayNumber() const { return atLeastOne(m_store, SettingsKey::dayNumber, kFirstDay); }
void AppSettings::setDayNumber(int number) { m_store.setValue(SettingsKey::dayNumber, number); }

// MARK: dated folders and the shooting day

QString AppSettings::dateFolderPrefix() const { return m_store.text(SettingsKey::dateFolderPrefix); }
void AppSettings::setDateFolderPrefix(const QString& prefix) { m_store.setValue(SettingsKey::dateFolderPrefix, prefix); }

QString AppSettings::dateFormat() const
{
    const QString stored = storedDateFormat();
    // An unknown or empty pattern falls back to the first entry, which makes the order of
    // dateFormats significant and requires the list not to be empty. The stored text is left as it
    // was.
    return SafetySettings::dateFormats.contains(stored) ? stored : SafetySettings::dateFormats.first();
}
QString AppSettings::storedDateFormat() const { return m_store.text(SettingsKey::dateFolderFormat); }
void AppSettings::setDateFolderFormat(const QString& format) { m_store.setValue(SettingsKey::dateFolderFormat, format); }

QString AppSettings::defaultDayLabel() const
{
    // Composed anew on every call and without a signal of its own: a view showing it has to follow
    // the prefix, the automatic switch and the day number.
    return SafetySettings::dayLabel(dateFolderPrefix(), dayNumberAuto(), dayNumber());
}

// Safe to call for every recording, since the stored date limits it to one step per day. With day
// number 4 last advanced on Monday, a call on Thursday stores 5 and Thursday's date; a second call
// that Thursday changes nothing.
void AppSettings::advanceDayIfNeeded(const QDateTime& now)
{
    // While the switch is off the stored date is not touched either, so after switching it on
    // again an older date still counts as a new day.
    if (!dayNumberAuto()) {
        return;
    }
    const QString today = SafetySettings::dayRecordDate(now);
    // With no date to compare against, today is only noted and the number stays: the first day
    // seen keeps the number it has.
    if (!m_store.contains(SettingsKey::dayNumberLastDate)) {
        m_store.setValue(SettingsKey::dayNumberLastDate, today);
        return;
    }
    if (m_store.text(SettingsKey::dayNumberLastDate) == today) {
        return;
    }
    // One step per new day seen, however many days passed and also when the clock went back.
    m_store.setValue(SettingsKey::dayNumber, qint64(dayNumber()) + 1);
    // Noting the day is what makes later calls today return early. The number written just before
    // is summed in 64 bits, so the largest int does not overflow; dayNumber() caps it again on
    // reading.
    m_store.setValue(SettingsKey::dayNumberLastDate, today);
}

// The key is removed rather than emptied, because advanceDayIfNeeded tests for its presence: an
// empty text would differ from today and count as a new day.
void AppSettings::forgetDayAdvance() { m_store.remove(SettingsKey::dayNumberLastDate); }

// MARK: appearance and devices

QString AppSettings::appearance() const { return m_store.text(SettingsKey::appearance); }
// Any text is accepted and kept, so whoever reads it has to cope with unknown values.
void AppSettings::setAppearance(const QString& raw) { m_store.setValue(SettingsKey::appearance, raw); }

// Built on the same store, so writes made through the returned object come back to announce.
DeviceSettings AppSettings::device(const QString& displayName) const { return DeviceSettings(m_store, displayName); }

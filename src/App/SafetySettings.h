// Typed reads of the session's settings: the switches that count as on when absent, the whole numbers
// with their floors, and the dated-folder and shooting-day rules.
#pragma once

#include "Platform/Settings.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>

class SafetySettings {
public:
    // The date patterns a dated folder may use, the warning thresholds in GB and the short-take lengths
    // in seconds, as the settings window offers them.
    static const QStringList dateFormats;
    static constexpr std::array<int, 4> gbChoices = {20, 50, 100, 200};
    static constexpr std::array<int, 4> shortTakeChoices = {1, 3, 5, 10};

    // Reads and writes store (the application's store unless a test gives its own). Main thread.
    explicit SafetySettings(Settings& store = Settings::shared()) : m_store(store) {}

    // A switch that counts as on when absent or when it holds anything but a Boolean.
    bool flag(const char* key) const;
    static bool flag(const QString& key, Settings& store = Settings::shared());

    // The switches of the session, each with its default.
    bool autoRecordOnLaunch() const { return flag(SettingsKey::autoRecordOnLaunch); }
    bool showTakePanel() const { return flag(SettingsKey::showTakePanel); }
    bool preventSleep() const { return flag(SettingsKey::preventSleep); }
    bool diskWarning() const { return flag(SettingsKey::diskWarning); }
    bool confirmQuit() const { return flag(SettingsKey::confirmQuit); }
    bool recordSound() const { return m_store.flag(SettingsKey::recordSound, false); }
    bool dateFolder() const { return m_store.flag(SettingsKey::dateFolder, false); }
    bool dayNumberAuto() const { return m_store.flag(SettingsKey::dayNumberAuto, false); }
    bool dayLabelAfter() const { return m_store.flag(SettingsKey::dayLabelAfter, false); }

    // Whole numbers: 3 s, 50 GB and day 1 when absent, unreadable, 0 or negative.
    int shortTakeSeconds() const;
    int diskWarningGB() const;
    int dayNumber() const;

    QString dateFolderPrefix() const { return m_store.text(SettingsKey::dateFolderPrefix); }
    // The stored date pattern when it is one of dateFormats, else "yyyy-MM-dd".
    QString dateFormat() const;

    // The shooting-day label: prefix without "/" and ":", trimmed of spaces and tabs, made file-safe
    // (control characters and leading dots become "_") and cut so that the day number and the date
    // always fit beside it, then the day number with at least two digits when auto is on.
    static QString dayLabel(const QString& prefix, bool automatic, int number);
    // The label of the stored prefix, day-number switch and day number.
    QString defaultDayLabel() const;
    // A dated folder's name: the date in format (en_US_POSIX, local time), joined to a non-empty label
    // by "_", the label after the date when after is on, before it otherwise. The label is made
    // file-safe and cut, never the date, so the name stays one plain entry of at most 255 bytes.
    static QString dateFolderName(const QString& format, const QString& label, bool after, const QDateTime& date);
    // On the first recording of a new calendar day (by now), the day number grows by one.
    void advanceDayIfNeeded(const QDateTime& now);

    // The stored date pattern as it stands (the settings window's example uses it unchanged).
    QString storedDateFormat() const { return m_store.text(SettingsKey::dateFolderFormat); }
    // The stored appearance text ("system", "light", "dark" or anything a hand edit left).
    QString appearance() const { return m_store.text(SettingsKey::appearance); }

    // Writes of the settings window; each one tells the store's observers. Main thread.
    void setAppearance(const QString& raw) { m_store.setValue(SettingsKey::appearance, raw); }
    void setPreventSleep(bool on) { m_store.setValue(SettingsKey::preventSleep, on); }
    void setConfirmQuit(bool on) { m_store.setValue(SettingsKey::confirmQuit, on); }
    void setDiskWarning(bool on) { m_store.setValue(SettingsKey::diskWarning, on); }
    void setDiskWarningGB(int gb) { m_store.setValue(SettingsKey::diskWarningGB, gb); }
    void setDateFolder(bool on) { m_store.setValue(SettingsKey::dateFolder, on); }
    void setDateFolderFormat(const QString& format) { m_store.setValue(SettingsKey::dateFolderFormat, format); }
    void setDateFolderPrefix(const QString& prefix) { m_store.setValue(SettingsKey::dateFolderPrefix, prefix); }
    void setDayNumberAuto(bool on) { m_store.setValue(SettingsKey::dayNumberAuto, on); }
    void setDayNumber(int number) { m_store.setValue(SettingsKey::dayNumber, number); }
    void setDayLabelAfter(bool after) { m_store.setValue(SettingsKey::dayLabelAfter, after); }
    void setRecordSound(bool on) { m_store.setValue(SettingsKey::recordSound, on); }
    void setShowTakePanel(bool on) { m_store.setValue(SettingsKey::showTakePanel, on); }
    void setShortTakeSeconds(int seconds) { m_store.setValue(SettingsKey::shortTakeSeconds, seconds); }
    void setAutoRecordOnLaunch(bool on) { m_store.setValue(SettingsKey::autoRecordOnLaunch, on); }
    // Forgets the day the number last advanced, so that a number the operator set is not advanced again
    // on the day it was set.
    void forgetDayAdvance() { m_store.remove(SettingsKey::dayNumberLastDate); }

private:
    Settings& m_store;
};

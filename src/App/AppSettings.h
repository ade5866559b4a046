// Every setting the application keeps, typed: each read with its default, each write, and a change signal
// per setting, over one settings store. The session, the shell and the windows read and write settings
// here; none of them sees a key.
#pragma once

#include "App/NamingFormat.h"
#include "Capture/DeviceSettings.h"
#include "Capture/RecordingCodec.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

class Settings;

// Belongs to the main thread. Writes made through another object on the same store (a second
// AppSettings, a channel's DeviceSettings) are announced here too.
class AppSettings : public QObject {
    Q_OBJECT
public:
    // Reads and writes the application's store.
    explicit AppSettings(QObject* parent = nullptr);
    // Reads and writes store, which outlives this object.
    explicit AppSettings(Settings& store, QObject* parent = nullptr);

    // ---- Output folder, codec and naming format ----
    // The stored folder path; empty when none is stored.
    QString outputFolder() const;
    void setOutputFolder(const QString& path);
    // The stored folder record; empty when none is stored.
    QByteArray outputFolderBookmark() const;
    void setOutputFolderBookmark(const QByteArray& record);
    // The codec whose label is stored; none when absent or not a label.
    std::optional<RecordingCodec> recordingCodec() const;
    void setRecordingCodec(RecordingCodec codec);
    // The stored format; none when absent or unreadable (an unreadable value stays until the next write).
    std::optional<NamingFormat> namingFormat() const;
    void setNamingFormat(const NamingFormat& format);

    // ---- Switches: on when absent (and when stored as anything but a Boolean) ----
    bool autoRecordOnLaunch() const;
    void setAutoRecordOnLaunch(bool on);
    bool showTakePanel() const;
    void setShowTakePanel(bool on);
    bool preventSleep() const;
    void setPreventSleep(bool on);
    bool diskWarning() const;
    void setDiskWarning(bool on);
    bool confirmQuit() const;
    void setConfirmQuit(bool on);

    // ---- Switches: off when absent ----
    bool recordSound() const;
    void setRecordSound(bool on);
    bool dateFolder() const;
    void setDateFolder(bool on);
    bool dayNumberAuto() const;
    void setDayNumberAuto(bool on);
    bool dayLabelAfter() const;
    void setDayLabelAfter(bool after);

    // ---- Whole numbers: 3 s, 50 GB and day 1 when absent, unreadable, 0 or negative ----
    int shortTakeSeconds() const;
    void setShortTakeSeconds(int seconds);
    int diskWarningGB() const;
    void setDiskWarningGB(int gb);
    int dayNumber() const;
    void setDayNumber(int number);

    // ---- Dated folders and the shooting day ----
    QString dateFolderPrefix() const;
    void setDateFolderPrefix(const QString& prefix);
    // The stored date pattern when it is one of SafetySettings::dateFormats, else "yyyy-MM-dd".
    QString dateFormat() const;
    // The stored date pattern as it stands (the settings window's example uses it unchanged).
    QString storedDateFormat() const;
    void setDateFolderFormat(const QString& format);
    // The label of the stored prefix, day-number switch and day number (SafetySettings::dayLabel).
    QString defaultDayLabel() const;
    // On the first recording of a new calendar day (by now), the day number grows by one.
    void advanceDayIfNeeded(const QDateTime& now);
    // Forgets the day the number last advanced, so that a number the operator set is not advanced again
    // on the day it was set.
    void forgetDayAdvance();

    // ---- Appearance ----
    // The stored appearance text ("system", "light", "dark" or anything a hand edit left).
    QString appearance() const;
    void setAppearance(const QString& raw);

    // ---- Per device ----
    // What is kept for the device of that display name (connection, camera name, naming, trigger).
    DeviceSettings device(const QString& displayName) const;

signals:
    void outputFolderChanged();
    void outputFolderBookmarkChanged();
    void recordingCodecChanged();
    void namingFormatChanged();
    void autoRecordOnLaunchChanged();
    void showTakePanelChanged();
    void preventSleepChanged();
    void diskWarningChanged();
    void confirmQuitChanged();
    void recordSoundChanged();
    void dateFolderChanged();
    void dayNumberAutoChanged();
    void dayLabelAfterChanged();
    void shortTakeSecondsChanged();
    void diskWarningGBChanged();
    void dayNumberChanged();
    void dateFolderPrefixChanged();
    void dateFolderFormatChanged();
    void dayNumberLastDateChanged();
    void appearanceChanged();
    // Any setting changed, a per-device one included: for views that show many of them.
    void changed();

private:
    void announce(const QString& key);

    Settings& m_store;
};

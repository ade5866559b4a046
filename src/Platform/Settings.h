// The user-defaults store underneath the typed settings (AppSettings, and DeviceSettings per device): every
// key the application keeps, plain reads on QSettings' INI backend, and a signal for every write. Only the
// typed settings and tests use the keys.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>
#include <mutex>

namespace SettingsKey {
inline constexpr auto outputFolder = "takekeeper.outputFolder";
inline constexpr auto outputFolderBookmark = "takekeeper.outputFolderBookmark";
inline constexpr auto recordingCodec = "takekeeper.recordingCodec";
inline constexpr auto namingFormat = "takekeeper.namingFormat";
inline constexpr auto autoRecordOnLaunch = "takekeeper.autoRecordOnLaunch";
inline constexpr auto showTakePanel = "takekeeper.showTakePanel";
inline constexpr auto shortTakeSeconds = "takekeeper.shortTakeSeconds";
inline constexpr auto preventSleep = "takekeeper.preventSleep";
inline constexpr auto recordSound = "takekeeper.recordSound";
inline constexpr auto diskWarning = "takekeeper.diskWarning";
inline constexpr auto diskWarningGB = "takekeeper.diskWarningGB";
inline constexpr auto dateFolder = "takekeeper.dateFolder";
inline constexpr auto dateFolderFormat = "takekeeper.dateFolderFormat";
inline constexpr auto dateFolderPrefix = "takekeeper.dateFolderPrefix";
inline constexpr auto dayNumberAuto = "takekeeper.dayNumberAuto";
inline constexpr auto dayNumber = "takekeeper.dayNumber";
inline constexpr auto dayLabelAfter = "takekeeper.dayLabelAfter";
inline constexpr auto dayNumberLastDate = "takekeeper.dayNumberLastDate";
inline constexpr auto confirmQuit = "takekeeper.confirmQuit";
inline constexpr auto appearance = "takekeeper.appearance";

// Per-device prefixes: the full key is the prefix followed by the device's display name.
inline constexpr auto connectionPrefix = "takekeeper.connection.";
inline constexpr auto cameraNamePrefix = "takekeeper.cameraName.";
inline constexpr auto namingPrefix = "takekeeper.naming.";
inline constexpr auto triggerPrefix = "takekeeper.trigger.";
} // namespace SettingsKey

class Settings : public QObject {
    Q_OBJECT
public:
    // A store on an INI file of its own (tests, or a second look at the same file).
    explicit Settings(const QString& iniPath, QObject* parent = nullptr);
    ~Settings() override;

    // The application's store: the file given to useFile, else $TAKEKEEPER_SETTINGS, else the user's
    // configuration folder. Created on first use; main thread.
    static Settings& shared();
    // Points the application's store at another file (tests call it before anything reads settings).
    static void useFile(const QString& iniPath);

    // The key of a per-device setting. A display name's "/" and "\" would open a settings group:
    // they are escaped, so every device keeps one flat key.
    static QString deviceKey(const char* prefix, const QString& displayName);

    bool contains(const QString& key) const;
    QVariant value(const QString& key, const QVariant& fallback = {}) const;

    // A switch: stored "true"/"false" (the INI backend gives text back in a new process) or a bool;
    // absent or unreadable gives fallback.
    bool flag(const QString& key, bool fallback) const;
    // A whole number; absent or not a whole number gives fallback.
    qint64 integer(const QString& key, qint64 fallback) const;
    QString text(const QString& key, const QString& fallback = {}) const;
    QByteArray data(const QString& key) const;
    QVariantMap map(const QString& key) const;

    // Writes, then emits changed(key). Main thread.
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);
    void sync();

    QString fileName() const;

signals:
    void changed(const QString& key);

private:
    mutable std::mutex m_mutex; // QSettings objects are not shared safely between threads
    std::unique_ptr<QSettings> m_store;
};

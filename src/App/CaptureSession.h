// The application's one state object: owns the capture channels, names and numbers every take, keeps the
// take groups, chooses the recording folders and guards disk space and sleep while recording.
#pragma once

#include "App/AppSettings.h"
#include "App/ClipNaming.h"
#include "App/DeviceDiagnostics.h"
#include "App/NamingFormat.h"
#include "Capture/ChannelRecorder.h"
#include "Capture/ChannelSession.h"
#include "Capture/RecordingCodec.h"
#include "Platform/RecordSounds.h"
#include "Take/Take.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class CaptureChannel;
class DLDeviceMonitor;
class DLInputDevice;
class SerialQueue;
class Settings;
enum class TriggerKind;

class CaptureSession : public QObject, public ChannelSession {
    Q_OBJECT
public:
    // What the session asks of the machine; every member left empty takes the real one. Tests give their
    // own settings store, clock, folders, Trash, sleep activity, sounds and free space.
    struct Environment {
        Settings* settings = nullptr;                       // the application's store when null
        std::function<QDateTime()> clock;                   // now
        QString moviesFolder;                               // the XDG Videos folder when empty
        // The folder chooser, opened at the given folder; none when cancelled. The main window installs
        // a dialog; without one the chooser does nothing.
        std::function<std::optional<QString>(const QString& startFolder)> chooseFolder;
        // Moves a file into the Trash: its path there; none when it could not, the file staying. Runs on
        // the session's Trash worker, never on the main thread: it may take its time.
        std::function<std::optional<QString>(const QString& path)> moveToTrash;      // moveFileToTrash
        // Puts a file moved into the Trash back at its old place; false when it could not. The Trash
        // worker, as moveToTrash.
        std::function<bool(const QString& trashed, const QString& original)> restoreFromTrash;
        std::function<std::shared_ptr<void>(const QString& reason)> beginSleepActivity; // D-Bus inhibition
        std::function<void(RecordSound)> playSound;                                 // QSoundEffect
        std::function<std::optional<qint64>(const QString& path)> availableBytes;   // QStorageInfo
        QString fstabFile; // the mount points the system knows of; "/etc/fstab" when empty
        CaptureServices channelServices; // what new channels record and read with; empty: the real ones
    };

    static constexpr int kMaxChannels = 4;
    static constexpr int kMaxTakeGroups = 12;
    static constexpr double kGroupWindowSeconds = 3.0;
    static constexpr int kDiskCheckIntervalMs = 30'000;
    static constexpr int kStartCheckDelayMs = 500;

    // Restores the output folder (stored record, then stored path, else the dated default folder, which
    // is created) and the recording codec. Main thread.
    explicit CaptureSession(QObject* parent = nullptr);
    explicit CaptureSession(Environment environment, QObject* parent = nullptr);
    ~CaptureSession() override;

    // The live session: set by startDevices(), empty once that session is gone.
    static CaptureSession* current();

    // ---- Devices and channels (main thread) ----
    // Starts disk monitoring, reads auto-record and the naming format, the driver facts, and device
    // discovery, then the check 0.5 s later. Does nothing while a channel exists.
    void startDevices();
    const QList<std::shared_ptr<CaptureChannel>>& channels() const { return m_channels; }
    std::shared_ptr<CaptureChannel> channel(const QUuid& id) const;
    const DeviceDiagnostics& diagnostics() const { return m_diagnostics; }
    // Frames the card's bridge could not hand on from a channel's input since it arrived (0 for a
    // channel that is not the session's).
    int64_t inputDroppedFrames(const QUuid& channelID) const;
    // The monitor's callbacks; public so that a test can hand devices in directly.
    void deviceArrived(const std::shared_ptr<DLInputDevice>& device);
    void deviceRemoved(const std::shared_ptr<DLInputDevice>& device);
    void deviceRejected(const QString& name, const QString& reason);
    // Stops every channel's input: no frame follows. The channels stay.
    void stopInputs();

    // ---- Tiles: visibility, focus and order ----
    std::optional<QUuid> focusedChannelID() const { return m_focusedChannelID; }
    void setFocusedChannelID(const std::optional<QUuid>& id);
    const QList<QUuid>& displayOrder() const { return m_displayOrder; }
    const QSet<QUuid>& visibleChannelIDs() const { return m_visibleChannelIDs; }
    void setVisibility(bool visible, const QUuid& id); // the last visible camera stays visible
    void swapFocusedWith(const QUuid& id);
    void swapDisplayOrder(const QUuid& from, const QUuid& to);
    bool anySignal() const;

    // ---- Switches acting on all channels ----
    void setAllTrigger(TriggerKind kind);
    bool isAutoTrigger() const { return m_isAutoTrigger; }
    void setIsAutoTrigger(bool on); // every assignment gives every channel the camera-flag or manual trigger
    bool isGlobalNaming() const { return m_isGlobalNaming; }
    void setIsGlobalNaming(bool on);
    bool isGlobalTest() const { return m_isGlobalTest; }
    void setIsGlobalTest(bool on); // every channel: TEST switch, TEST count 1, saved
    bool isGlobalFps() const { return m_isGlobalFps; }
    void setIsGlobalFps(bool on); // every channel: frame-rate switch, saved
    bool showQuickNaming() const { return m_showQuickNaming; }
    void setShowQuickNaming(bool show);
    int namingRevision() const { return m_namingRevision; }
    void setNamingRevision(int revision);

    // ---- Recording ----
    void toggleAllRecording(); // stops the shown channels when one of them records; else starts the shown ones with a signal
    void stopAllRecording();   // asks every recording channel, visible or not, to stop; returns at once
    int recordingCount() const { return m_recordingCount; }
    void setRecordingCount(int count); // then sleep prevention, then the record sound
    QString message() const { return m_message; }
    RecordingCodec recordingCodec() const override { return m_recordingCodec; }
    void setRecordingCodec(RecordingCodec codec); // stores the label

    // ---- Quitting ----
    // Every movie is closed: nothing records and no movie writer is at work any more.
    bool allMoviesClosed() const;
    // The last thing before the application ends: stops every input, finishes every take still recording
    // and waits, running the main thread's events meanwhile, until every movie is closed and its writer
    // has ended, or until deadlineMs passed. The channels record nothing more afterwards. True when every
    // movie is closed. Main thread, before the application's event loop has ended (the takes' last reports
    // reach the session through it).
    bool closeAllMovies(int deadlineMs);

    // ---- Output and recording folders, disk, sleep, sounds ----
    QString outputFolder() const { return m_outputFolder; }
    QString defaultOutputFolder() const;
    // Asks for a folder (the installed chooser); a chosen one becomes the output folder and is stored.
    void changeOutputFolder();
    void setFolderChooser(std::function<std::optional<QString>(const QString& startFolder)> chooser);
    // The output folder, or its dated sub-folder, for a take that starts now; empty while the output
    // folder's disk is not mounted (nothing may be recorded then).
    QString recordingFolder() override;
    // False while the output folder's disk is not mounted: its path would name an empty mount point on
    // the system disk. Checked afresh at every call (every take start asks), so a disk that goes away in
    // the middle of a session counts at once, and one that is back counts as soon as it is. A folder gone
    // from its own disk (deleted) is made again there; nothing is ever made on another disk.
    bool isOutputFolderReachable();
    // Bytes that can be written on the volume of a recording folder, which may not exist yet (its nearest
    // existing folder is asked); the low-disk warning is refreshed on the way.
    std::optional<qint64> availableBytes(const QString& folder) override;
    std::optional<QString> lowDiskWarning() const { return m_lowDiskWarning; }
    void checkDiskSpace();
    void startDiskMonitoring();
    void updateSleepPrevention();
    bool isPreventingSleep() const { return bool(m_sleepActivity); }
    void playRecordingSound(int from, int to);

    // ---- Clip names and take numbers ----
    const NamingFormat& namingFormat() const { return m_namingFormat; }
    void setNamingFormat(const NamingFormat& format); // stores it, also an equal one
    QString counterKey(CaptureChannel& channel) const;
    qint64 nextTakeNumber(CaptureChannel& channel) const;
    void setNextTakeNumber(qint64 number, CaptureChannel& channel);
    QString generateClipName(CaptureChannel& channel, const Timecode& timecode,
                             const std::optional<QString>& fpsOverride) override;
    QString generatePlaybackClipName(CaptureChannel& channel, const Timecode& timecode,
                                     const std::optional<QString>& fpsOverride) override;
    std::optional<TakeIssue> takeIssued(CaptureChannel& channel) override;
    void applySlate(const SlateInfo& slate, const TakeRef& take, CaptureChannel& channel) override;
    ClipNaming& clipNaming() { return m_naming; }
    const QHash<QString, qint64>& takeCounters() const { return m_naming.takeCounters(); }

    // ---- Takes and take groups ----
    void takeStarted(const TakeRef& take) override;
    void takeFinished(const TakeRef& take) override;
    const QList<TakeGroupRef>& takeGroups() const { return m_takeGroups; }
    std::optional<QUuid> takePanelGroupID() const { return m_takePanelGroupID; }
    void setTakePanelGroupID(const std::optional<QUuid>& id);
    void showTakePanel();
    // Sends the group's files to the Trash on the Trash worker and returns at once; the outcome (the
    // takes deleted, their numbers handed back, the message) follows on the main thread. Asked again
    // for a group whose files are still on their way, it does nothing.
    void deleteTakeGroup(const TakeGroupRef& group);
    // Refused (false, nothing said) while the group's files are on their way to the Trash.
    bool renumberTakeGroup(const TakeGroupRef& group, qint64 number);
    QString title(const TakeGroup& group) const;
    QString cameras(const TakeGroup& group) const;
    double seconds(const TakeGroup& group) const; // its longest take whose movie was written
    bool isShort(const TakeGroup& group) const;   // never while a take's movie is missing or unreadable

    // ---- ChannelSession ----
    void setMessage(const QString& message) override;
    QObject* sessionObject() override { return this; }
    DeviceSettings deviceSettings(const QString& displayName) override { return m_settings.device(displayName); }

    // Every setting, typed, on the session's store (the application's unless the environment gave one).
    AppSettings& settings() const { return m_settings; }
    QDateTime now() const override { return m_environment.clock(); }

    // ---- Naming operations: quick naming and stepping the cut and the scene (main thread) ----
    // Every channel while global naming is on; else the focused channel alone, or every channel when none
    // of them is focused.
    QList<std::shared_ptr<CaptureChannel>> namingTargets() const;
    // "CAM " and the camera name (or its number) when one channel of several is targeted, else "모든 카메라".
    QString namingTargetLabel() const;
    // Step every target's cut (stepCut) or scene (stepScene, which restarts the cut at 1 in its width when
    // the scene changes) by step with stepNumber, then announce the new naming.
    void stepCut(qint64 step);
    void stepScene(qint64 step);
    // Writes the line's fields into every target in their former widths and its take as their next take
    // number, then announces the new naming.
    void applyQuickNaming(const struct QuickNaming& naming);
    // "SE1 · EP2 · S037 · C005 · T03": a channel's naming and next take, "—" for an empty scene or cut.
    QString namingSummary(CaptureChannel& channel) const;
    // The leading decimal number of value stepped by step, at least 1, in at least its former width; a
    // trailing letter is dropped (stepping down only drops it). Values without a leading number stay.
    static QString stepNumber(const QString& value, qint64 step);
    // value padded with zeros to the width of like, when value is a plain number shorter than like and
    // like is all digits; otherwise value as it is.
    static QString keepWidth(const QString& value, const QString& like);

private:
    // Raises the naming revision and puts the first target's summary into the status message.
    void namingChanged();

signals:
    void channelsChanged();
    void diagnosticsChanged();
    void focusedChannelIDChanged();
    void displayOrderChanged();
    void visibleChannelIDsChanged();
    void recordingCountChanged();
    void lowDiskWarningChanged();
    void messageChanged();
    void showQuickNamingChanged();
    void namingRevisionChanged();
    void recordingCodecChanged();
    void namingFormatChanged();
    void takeGroupsChanged();
    void takePanelGroupIDChanged();
    void outputFolderChanged();
    void isAutoTriggerChanged();
    void isGlobalNamingChanged();
    void isGlobalTestChanged();
    void isGlobalFpsChanged();
    // The session as a whole changed (next take numbers, a deleted group): views read it again.
    void changed();
    // The number the channel's next take would get changed: a take was named, a slate renamed one, the
    // number was set, a group was renumbered or deleted, or the channel's naming changed.
    void nextTakeNumberChanged(const QUuid& channelID);

private:
    void restoreOutputFolder();
    // The record of the output folder: the stored one while it names this folder, else the one made when
    // the folder was taken. Empty when none could be made.
    QByteArray outputFolderRecord() const;
    // A fresh record of the output folder as it is now, kept, and stored when the store held its record.
    void renewOutputFolderRecord();
    // The output folder, known by its path only, lies under a mount point whose disk is not mounted now.
    bool outputFolderDiskAway() const;
    // The disk monitor: says so as soon as the output folder's disk goes away, and clears that when it is
    // back.
    void watchOutputVolume();
    QString unreachableFolderText() const;
    QString notRecordingText(const QString& camera) const;
    QString idleMessage(); // the message while nothing else is to be said
    // False, said on the channel and in the message, while the output folder cannot be reached.
    bool mayRecord(CaptureChannel& channel);
    void setOutputFolder(const QString& folder);
    void setDiagnostics(const DeviceDiagnostics& diagnostics);
    void addToGroup(const TakeRef& take);

    // A group whose files are on their way to the Trash.
    struct Deletion {
        TakeGroupRef group;
        QList<TakeRef> moving; // its takes not deleted yet when the deletion was asked: their files go, in order
    };
    // What became of a deletion's files on the Trash worker.
    struct TrashOutcome {
        std::optional<int> failed; // the file of moving that could not go; those before it came back
        QList<int> stuck;          // of the files moved before it, those that could not come back
    };
    // The Trash worker's part of a deletion: the files in order until one fails, then those moved before
    // it back (newest first). A file gone already is passed over.
    static TrashOutcome moveAllOrNone(const QStringList& files,
                                      const std::function<std::optional<QString>(const QString&)>& moveToTrash,
                                      const std::function<bool(const QString&, const QString&)>& restoreFromTrash);
    // The outcome of a deletion, on the main thread: its takes deleted, numbers handed back, said.
    void deletionFinished(const QUuid& groupID, const TrashOutcome& outcome);

    // Announces every channel whose next take number is no longer the one last announced.
    void publishTakeNumbers();

    Environment m_environment;       // fixed at creation
    mutable AppSettings m_settings;  // on the environment's store, which outlives the session

    // Main thread, all of it.
    QList<std::shared_ptr<CaptureChannel>> m_channels;
    QHash<QUuid, std::shared_ptr<DLInputDevice>> m_devices; // each channel's input, by the channel's id
    QHash<QUuid, qint64> m_publishedTakeNumbers;            // each channel's next take number as announced
    DeviceDiagnostics m_diagnostics;
    std::optional<QUuid> m_focusedChannelID;
    QList<QUuid> m_displayOrder;
    int m_recordingCount = 0;
    std::shared_ptr<void> m_sleepActivity; // held while recording with sleep prevention on
    QTimer* m_diskTimer = nullptr;
    std::optional<QString> m_lowDiskWarning;
    QString m_message;
    bool m_showQuickNaming = false;
    int m_namingRevision = 0;
    RecordingCodec m_recordingCodec = RecordingCodec::proRes422Proxy;
    QSet<QUuid> m_visibleChannelIDs;
    NamingFormat m_namingFormat;
    ClipNaming m_naming; // take counters, issued takes, reserved names
    QList<TakeGroupRef> m_takeGroups; // newest first
    std::optional<QUuid> m_takePanelGroupID;
    QHash<QUuid, Deletion> m_deletions;  // by group id: groups whose files are on their way to the Trash
    std::shared_ptr<SerialQueue> m_trash; // the Trash worker, made on first use; nobody waits for it
    std::unique_ptr<DLDeviceMonitor> m_deviceMonitor;
    QString m_outputFolder;
    bool m_outputVolumeMissing = false; // the output folder's disk is not mounted; waiting for it
    QByteArray m_outputFolderRecord;    // the output folder's record as it was taken (see outputFolderRecord)
    bool m_isAutoTrigger = true;
    bool m_isGlobalNaming = true;
    bool m_isGlobalTest = false;
    bool m_isGlobalFps = false;
};

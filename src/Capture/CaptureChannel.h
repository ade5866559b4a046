// One capture input of the session as the interface sees it: a main-thread model of published fields,
// operations and change signals. Its device and work queue sit behind it (ChannelWork), which update it
// through the few calls at the end of the public part.
#pragma once

#include "Bridge/DLTypes.h"
#include "Capture/ChannelRecorder.h"
#include "Capture/ChannelSession.h"
#include "Capture/DeviceSettings.h"
#include "Capture/PreviewSink.h"
#include "Capture/SlateInfo.h"
#include "Trigger/TriggerKind.h"
#include "Values/NamingFields.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class ChannelWork;
class DLInputDevice;

// Only the channel's work side can make one: the calls that take it are how the work publishes.
class ChannelWorkKey {
    friend class ChannelWork;
    ChannelWorkKey() = default;
};

// Belongs to the main thread: created there, operated there, and its published fields change only
// there. Shared-owned; its last release always completes on the main thread.
class CaptureChannel : public QObject {
    Q_OBJECT
public:
    // Creates the channel on the main thread, restores its per-device settings, makes its work side the
    // device's delegate and installs its trigger. Does not open the input (startDevice does). session is
    // held weakly (through its sessionObject) and may be null.
    static std::shared_ptr<CaptureChannel> create(std::shared_ptr<DLInputDevice> device, int index,
                                                  ChannelSession* session, CaptureServices services = {});
    // Does no work of its own but one: a recording still running is finished on the work queue, so an
    // input that disappears mid-take leaves a closed movie and a finished take. Never waits.
    ~CaptureChannel() override;

    // The default camera letter of a channel index: 0 "A", 1 "F", 2 "B", 3 "C", then 65 + index.
    static QString defaultCameraName(int index);

    // Fixed at creation.
    const QUuid id;
    const int index;
    // The input's name as the card reports it (per-device settings are kept under it), and the
    // connections it offers.
    QString deviceName() const { return m_deviceName; }
    bool supportsSDI() const { return m_supportsSDI; }
    bool supportsHDMI() const { return m_supportsHDMI; }
    PreviewSink& preview() { return *m_preview; }

    // Opens the input on connection, else on the stored one, else SDI when the device has it, else HDMI
    // when it has it, else SDI. The outcome shows in connection() and statusText().
    void startDevice(std::optional<DLInputConnection> connection = std::nullopt);
    // Stores connection and reopens the input on it, after finishing a running recording. Nothing when
    // it is the published connection.
    void switchConnection(DLInputConnection connection);
    // Stores the naming fields (all but the camera name, stored on every assignment) for the device.
    void saveNaming();
    // Stops the running recording (the trigger then waits 150 frames), or starts one by hand: the next
    // frame begins the take, with its timecode. Without a signal or a known format the status line says
    // that nothing can be recorded. Only queues work: the decision follows the published isRecording.
    void toggleRecording();
    // Stops the recording the work queue runs, also one whose start has not reached isRecording yet;
    // nothing when none runs. Only queues work.
    void stopRecording();
    // The input has gone (the session calls this after stopping the device): a take still recording is
    // finished on the work queue (its movie closed, the take reported to the session), whoever still
    // holds the channel; a start by hand is refused from now on. Only queues work.
    void inputRemoved();

    // The naming fields as one value, as they stand.
    const NamingFields& naming() const { return m_naming; }
    // Published naming fields. Every assignment runs its side effects and announces itself, also when
    // the value is unchanged: cameraName stores itself, the others save the naming, includeTestInName
    // restarts the TEST count at 1, triggerKind applies and stores the trigger, isMonitoring applies.
    QString cameraName() const { return m_naming.cameraName; }
    void setCameraName(const QString& name);
    QString scene() const { return m_naming.scene; }
    void setScene(const QString& scene);
    QString cut() const { return m_naming.cut; }
    void setCut(const QString& cut);
    QString season() const { return m_naming.season; }
    void setSeason(const QString& season);
    QString episode() const { return m_naming.episode; }
    void setEpisode(const QString& episode);
    QString fps() const { return m_naming.fps; }
    void setFps(const QString& fps);
    bool includeFpsInName() const { return m_naming.includeFpsInName; }
    void setIncludeFpsInName(bool on);
    bool includeTestInName() const { return m_naming.includeTestInName; }
    void setIncludeTestInName(bool on);
    qint64 testTakeCounter() const { return m_naming.testTakeCounter; }
    void setTestTakeCounter(qint64 counter);
    TriggerKind triggerKind() const { return m_triggerKind; }
    void setTriggerKind(TriggerKind kind);
    bool isMonitoring() const { return m_isMonitoring; }
    void setIsMonitoring(bool on);

    // Published state, written by the channel itself.
    bool isRecording() const { return m_isRecording; }
    std::optional<QDateTime> recordingStartedAt() const { return m_recordingStartedAt; }
    // The same start on the steady clock (steadyNowMs): what a running time counts from, whatever the
    // system's time does meanwhile. Set and cleared with recordingStartedAt.
    std::optional<qint64> recordingStartedSteadyMs() const { return m_recordingStartedSteadyMs; }
    // The steady clock (std::chrono::steady_clock) in milliseconds; any thread.
    static qint64 steadyNowMs();
    bool hasSignal() const { return m_hasSignal; }
    QString statusText() const { return m_statusText; }
    void setStatusText(const QString& text);
    DLInputConnection connection() const { return m_connection; }
    std::optional<SlateInfo> latestSlate() const { return m_latestSlate; }
    float audioLevelL() const { return m_audioLevelL; }
    float audioLevelR() const { return m_audioLevelR; }
    std::optional<QString> currentClipName() const { return m_currentClipName; }

    // Runs done on the main thread once every piece of work queued for the channel so far has run (a
    // test waits for the channel this way). Never blocks.
    void afterPendingWork(std::function<void()> done);

    // ---- How the work side publishes (main thread) ----
    // A take has started: recording, its start (by the session's clock and the steady one) and clip name,
    // no status text, no slate yet.
    void recordingStarted(ChannelWorkKey, const QDateTime& startedAt, qint64 steadyStartMs, const QString& clipName);
    void recordingStopped(ChannelWorkKey);
    // Frames arrive (again): has signal, and a loss or a refused start is no longer said.
    void signalSeen(ChannelWorkKey);
    void signalLost(ChannelWorkKey, bool whileRecording);
    void levelsMeasured(ChannelWorkKey, float left, float right);
    void slateRead(ChannelWorkKey, const SlateInfo& slate);
    // A connection switch has finished the running recording: the input reopens on connection.
    void reopenInput(ChannelWorkKey, DLInputConnection connection);

signals:
    void cameraNameChanged();
    void sceneChanged();
    void cutChanged();
    void seasonChanged();
    void episodeChanged();
    void fpsChanged();
    void includeFpsInNameChanged();
    void includeTestInNameChanged();
    void testTakeCounterChanged();
    void triggerKindChanged();
    void isMonitoringChanged();
    void isRecordingChanged();
    void recordingStartedAtChanged();
    void hasSignalChanged();
    void statusTextChanged();
    void connectionChanged();
    void latestSlateChanged();
    void audioLevelsChanged(); // both levels, once per audio packet
    void currentClipNameChanged();

private:
    CaptureChannel(const DLInputDevice& device, int index, DeviceSettings settings);

    void restoreTriggerKind();
    void applyTrigger();
    void applyMonitoring();

    void setIsRecording(bool on);
    void setRecordingStartedAt(const std::optional<QDateTime>& at, std::optional<qint64> steadyMs);
    void setHasSignal(bool on);
    void setConnection(DLInputConnection connection);
    void setLatestSlate(const std::optional<SlateInfo>& slate);
    void setAudioLevels(float left, float right);
    void setCurrentClipName(const std::optional<QString>& name);

    const QString m_deviceName;
    const bool m_supportsSDI;
    const bool m_supportsHDMI;
    const bool m_supportsFormatDetection;
    const std::shared_ptr<PreviewSink> m_preview; // enqueue: capture thread; the rest: main thread
    std::shared_ptr<ChannelWork> m_work;          // main thread: its operations; its fields: work queue
    DeviceSettings m_settings; // main thread; the session's store, under the device's name

    // Published, main thread.
    NamingFields m_naming;
    TriggerKind m_triggerKind = TriggerKind::CameraFlag;
    bool m_isMonitoring = false;
    bool m_isRecording = false;
    std::optional<QDateTime> m_recordingStartedAt;
    std::optional<qint64> m_recordingStartedSteadyMs;
    bool m_hasSignal = false;
    QString m_statusText;
    DLInputConnection m_connection = DLInputConnection::SDI;
    std::optional<SlateInfo> m_latestSlate;
    float m_audioLevelL = 0.0f;
    float m_audioLevelR = 0.0f;
    std::optional<QString> m_currentClipName;
};

using CaptureChannelRef = std::shared_ptr<CaptureChannel>;

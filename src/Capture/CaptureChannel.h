// One capture input of the session: its device, naming and trigger kept per device, its preview and
// monitoring, and its recording state published for the interface.
#pragma once

#include "Bridge/DLInputDevice.h"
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
#include <QPointer>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

class SerialQueue;
struct ChannelWork;

// Belongs to the main thread: created there, operated there, and its published fields change only
// there (the work queue reaches them through asynchronous posts). Shared-owned; its last release always
// completes on the main thread. It is its device's delegate: the four notifications arrive on the
// card's capture thread, which only feeds the preview and queues one block on the work queue.
class CaptureChannel : public QObject,
                       public DLInputDeviceDelegate,
                       public std::enable_shared_from_this<CaptureChannel> {
    Q_OBJECT
public:
    static constexpr int kSignalCooldownFrames = 90;    // no trigger for this long after a signal begins
    static constexpr int kManualStopCooldownFrames = 150; // no trigger for this long after a stop by hand
    static constexpr int kCameraLetterWindowFrames = 30;
    static constexpr int kCameraLetterScanEvery = 5;
    static constexpr double kSlateWindowSeconds = 5.0;
    static constexpr int kSlateScanEvery = 15;
    static constexpr int kInterfaceUpdateEvery = 4;
    static constexpr int kMonitorSampleRate = 48000;

    // Creates the channel on the main thread, restores its per-device settings, makes it the device's
    // delegate and installs its trigger. Does not open the input (startDevice does). session is held
    // weakly (through its sessionObject) and may be null.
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
    DLInputDevice& device() const { return *m_device; }
    const std::shared_ptr<DLInputDevice>& devicePtr() const { return m_device; }
    PreviewSink& preview() { return m_preview; }
    // The channel's serial work queue ("capture.channel.N").
    const std::shared_ptr<SerialQueue>& workQueue() const { return m_queue; }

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
    bool hasSignal() const { return m_hasSignal; }
    QString statusText() const { return m_statusText; }
    void setStatusText(const QString& text);
    DLInputConnection connection() const { return m_connection; }
    std::optional<SlateInfo> latestSlate() const { return m_latestSlate; }
    float audioLevelL() const { return m_audioLevelL; }
    float audioLevelR() const { return m_audioLevelR; }
    std::optional<QString> currentClipName() const { return m_currentClipName; }

    // Bridge notifications: card's capture thread (the first format change on the starting thread).
    void didReceiveFrame(DLInputDevice& device, const PixelBufferRef& frame, MediaTime streamTime,
                         const std::optional<DLTimecode>& timecode, const DLAncPackets& ancillary) override;
    void didReceiveAudio(DLInputDevice& device, const QByteArray& samples, int64_t frameCount,
                         MediaTime streamTime) override;
    void didChangeFormat(DLInputDevice& device, const DLVideoFormat& format) override;
    void didLoseSignal(DLInputDevice& device) override;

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
    void audioLevelLChanged();
    void audioLevelRChanged();
    void currentClipNameChanged();

private:
    friend struct ChannelWork;
    CaptureChannel(std::shared_ptr<DLInputDevice> device, int index, ChannelSession* session,
                   CaptureServices services);

    void restoreTriggerKind();
    void applyTrigger();
    void applyMonitoring();

    // Setters of the published state, used by the work queue's posts (main thread).
    void setIsRecording(bool on);
    void setRecordingStartedAt(const std::optional<QDateTime>& at);
    void setHasSignal(bool on);
    void setConnection(DLInputConnection connection);
    void setLatestSlate(const std::optional<SlateInfo>& slate);
    void setAudioLevels(float left, float right);
    void setCurrentClipName(const std::optional<QString>& name);

    const std::shared_ptr<DLInputDevice> m_device;
    PreviewSink m_preview;                   // enqueue: capture thread; the rest: main thread
    ChannelSession* const m_session;         // main thread; valid while m_sessionObject is
    const QPointer<QObject> m_sessionObject; // main thread
    const CaptureServices m_services;
    DeviceSettings m_settings; // main thread; the session's store, under the device's display name
    const std::shared_ptr<SerialQueue> m_queue;
    std::shared_ptr<ChannelWork> m_work; // its fields: work queue only

    // Published, main thread.
    NamingFields m_naming;
    TriggerKind m_triggerKind = TriggerKind::CameraFlag;
    bool m_isMonitoring = false;
    bool m_isRecording = false;
    std::optional<QDateTime> m_recordingStartedAt;
    bool m_hasSignal = false;
    QString m_statusText;
    DLInputConnection m_connection = DLInputConnection::SDI;
    std::optional<SlateInfo> m_latestSlate;
    float m_audioLevelL = 0.0f;
    float m_audioLevelR = 0.0f;
    std::optional<QString> m_currentClipName;
};

using CaptureChannelRef = std::shared_ptr<CaptureChannel>;

// The working half of a capture channel, behind its model: the input device and its notifications, the
// serial work queue and the frame pipeline that runs there (trigger, recorder, take, cool-downs, scan
// windows, levels, monitoring). It reaches the channel and the session only by posting to the main thread.
#pragma once

#include "Bridge/DLInputDevice.h"
#include "Bridge/DLTypes.h"
#include "Capture/AudioMonitor.h"
#include "Capture/ChannelRecorder.h"
#include "Capture/ChannelSession.h"
#include "Capture/SlateInfo.h"
#include "Trigger/CameraRecFlagTrigger.h"
#include "Trigger/TriggerDetector.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>
#include <optional>

class CaptureChannel;
class PreviewSink;
class SerialQueue;

// Held by the channel and by the blocks queued for it. The device, the queue and the preview are fixed at
// creation; the device is started and stopped on the main thread; every other field is touched on the
// work queue only. It is the device's delegate: the notifications arrive on the card's capture thread,
// which only feeds the preview and queues one block. Outlives the channel while blocks still hold it, so a
// recording running when the channel goes is still finished here.
class ChannelWork final : public DLInputDeviceDelegate, public std::enable_shared_from_this<ChannelWork> {
public:
    static constexpr int kSignalCooldownFrames = 90;      // no trigger for this long after a signal begins
    static constexpr int kManualStopCooldownFrames = 150; // no trigger for this long after a stop by hand
    static constexpr int kCameraLetterWindowFrames = 30;
    static constexpr int kCameraLetterScanEvery = 5;
    // A letter read wrong renames the camera's takes: a letter is taken only when this many scans of one
    // window read it, never on one reading.
    static constexpr int kCameraLetterAgreeingScans = 2;
    static constexpr double kSlateWindowSeconds = 5.0;
    static constexpr int kSlateScanEvery = 15;
    static constexpr int kInterfaceUpdateEvery = 4;
    static constexpr int kMonitorSampleRate = 48000;
    // After a start that failed (folder or recorder), the trigger is not asked again for this long, so a
    // camera that keeps rolling does not take a new take number on every frame.
    static constexpr int kFailedStartCooldownFrames = 150;

    // The status texts of the signal, which the channel's model clears when frames arrive again.
    static const QString kSignalLostText;          // "입력 신호 끊김"
    static const QString kSignalLostRecordingText; // "신호 끊김 (캡쳐 유지 중)"
    static const QString kCannotRecordText;        // a start by hand without a signal

    // Main thread. The work queue is "capture.channel." and the index.
    ChannelWork(std::weak_ptr<CaptureChannel> channel, std::shared_ptr<DLInputDevice> device,
                std::shared_ptr<PreviewSink> preview, ChannelSession* session, CaptureServices services, int index);
    ~ChannelWork() override;

    // ---- Main thread ----
    const DLInputDevice& device() const { return *m_device; }
    // Where the trigger hands its results back.
    const std::shared_ptr<SerialQueue>& workQueue() const { return m_queue; }
    // Becomes the device's delegate: from now on its notifications arrive here.
    void attach();
    // Opens the input; false with error set when it cannot.
    bool startInput(DLInputConnection connection, DLError* error);
    void stopInput();
    // Queues a block behind every block queued so far.
    void queue(std::function<void(ChannelWork&)> block);
    // The switch to another connection: a start by hand waiting is dropped, a running recording is
    // finished, then the channel reopens its input on the main thread.
    void switchInput(DLInputConnection connection);
    // Runs done on the main thread once every block queued so far has run.
    void afterPendingWork(std::function<void()> done);

    // ---- Device notifications: card's capture thread (the first format change on the starting thread) ----
    void didReceiveFrame(DLInputDevice& device, const PixelBufferRef& frame, MediaTime streamTime,
                         const std::optional<DLTimecode>& timecode, const DLAncPackets& ancillary) override;
    void didReceiveAudio(DLInputDevice& device, const QByteArray& samples, int64_t frameCount,
                         MediaTime streamTime) override;
    void didChangeFormat(DLInputDevice& device, const DLVideoFormat& format) override;
    void didLoseSignal(DLInputDevice& device) override;

    // ---- Work queue ----
    // Replaces the trigger; the next frame is evaluated by the new one from its initial state.
    void replaceTrigger(std::shared_ptr<TriggerDetector> newTrigger);
    void setMonitoring(bool on);
    void toggleStop(); // a stop by hand
    // A start by hand: the next frame begins the take, so the movie starts with that frame's timecode.
    // Without a usable format or a signal, the status line says that nothing can be recorded.
    void toggleStart();
    // The input is gone (or the channel is): the running take is finished, a start by hand still waiting
    // is dropped, monitoring stops, and frames that still come are ignored.
    void finishForRelease();
    // A recorder is open (work queue).
    bool isRecording() const { return bool(m_recorder); }

private:
    void handleFrame(const PixelBufferRef& frame, MediaTime streamTime, const std::optional<Timecode>& timecode,
                     std::optional<uint32_t> userBits, std::optional<bool> tcRecFlag, const DLAncPackets& ancillary);
    void handleAudio(const QByteArray& samples, int64_t frameCount, MediaTime streamTime);
    void handleFormatChange(const DLVideoFormat& newFormat);
    void handleSignalLoss();

    void startRecording(const std::optional<Timecode>& timecode, bool isPlayback);
    // The format can be recorded: known, with a frame duration and a time scale that fits 32 bits.
    bool formatRecordable() const;
    void stopRecording();
    void stopOnWriteFailure();
    void reportFlagSource();
    void updateAudioLevels(const QByteArray& samples, int64_t frameCount);
    void startCameraLetterScan(const PixelBufferRef& frame);
    void startSlateScan(const PixelBufferRef& frame);
    // A new camera-letter window: no scan before it counts towards a letter.
    void armCameraLetterWindow();
    void cameraLetterResult(uint64_t window, const std::optional<QString>& letter);
    void slateResult(uint64_t scanTake, const std::optional<SlateInfo>& slate);

    // The one way back to the main thread: fn runs there with the channel and the session, each null when
    // it is gone by then. Posts reach the main thread in the order posted. Copied into completions that
    // run on other threads.
    using MainStep = std::function<void(CaptureChannel* channel, ChannelSession* session)>;
    struct MainThreadPost {
        std::weak_ptr<CaptureChannel> channel; // locked on the main thread only
        QPointer<QObject> sessionObject;       // read on the main thread only
        ChannelSession* session = nullptr;     // used while sessionObject lives
        void operator()(MainStep fn) const;
    };
    void toMain(MainStep fn) const { m_toMain(std::move(fn)); }
    // Both texts: the channel's status line and the session's message.
    void postFailure(const QString& text) const;

    // Fixed at creation.
    const std::shared_ptr<DLInputDevice> m_device;
    const std::shared_ptr<PreviewSink> m_preview; // enqueue only, on the capture thread
    const std::shared_ptr<SerialQueue> m_queue;
    const MainThreadPost m_toMain;
    const CaptureServices m_services;
    const bool m_supportsHANCInput;
    const int m_index;

    // Work queue only.
    std::shared_ptr<TriggerDetector> m_trigger;
    // What else m_trigger is, found once when it is set rather than on every frame; null where it is not.
    TimecodeFlagAware* m_flagAwareTrigger = nullptr;
    FrameAwareTrigger* m_frameAwareTrigger = nullptr;
    CameraRecFlagTrigger* m_cameraFlagTrigger = nullptr;
    std::unique_ptr<ChannelRecorder> m_recorder;
    TakeRef m_take;
    uint64_t m_takeSerial = 0; // raised with every take started, so late scan results find their take
    std::optional<DLVideoFormat> m_format;
    bool m_startByHandPending = false; // a start by hand waits for its first frame
    QString m_spaceRefusalSaid;        // a start was refused for want of space, and said so with this text
    QString m_failureSaid;             // the write failure said for the take being stopped
    int m_triggerCooldown = 0;
    bool m_isManualRecording = false;
    uint64_t m_uiCounter = 0;
    bool m_signalShown = false; // the channel has been told that frames arrive, since the last loss or switch
    bool m_hasSlateReader = false;
    int m_slateCountdown = 0;
    bool m_slateRunning = false;
    // The readings of this take's slate scans so far: a slate is taken when a second scan agrees with
    // one of them on scene and take.
    std::vector<SlateInfo> m_slateReadings;
    float m_levelL = 0.0f;
    float m_levelR = 0.0f;
    std::unique_ptr<AudioMonitor> m_audioMonitor;
    std::optional<CameraRecFlagTrigger::Source> m_lastFlagSource;
    bool m_hasSignal = false;
    bool m_released = false; // the input is gone: late frames are not looked at
    int m_cameraIDScanRemaining = 0;
    bool m_cameraIDDetecting = false;
    uint64_t m_cameraLetterWindow = 0;  // raised with every window, so a late scan finds its window
    QStringList m_cameraLettersRead;    // what the scans of this window read, one entry per reading
};

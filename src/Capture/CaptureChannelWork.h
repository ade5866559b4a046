// The working half of a capture channel: the state of its serial work queue and the frame pipeline that
// runs there (trigger, recorder, take, cool-downs, scan windows, levels, monitoring).
#pragma once

#include "Bridge/DLTypes.h"
#include "Capture/AudioMonitor.h"
#include "Capture/ChannelRecorder.h"
#include "Capture/ChannelSession.h"
#include "Trigger/CameraRecFlagTrigger.h"
#include "Trigger/TriggerDetector.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class CaptureChannel;
class SerialQueue;

// Held by the channel and by the blocks queued for it; every field is touched on the work queue only
// (the constants after creation excepted). Outlives the channel while blocks still hold it, so a
// recording running when the channel goes is still finished here.
struct ChannelWork : std::enable_shared_from_this<ChannelWork> {
    // After a start that failed (folder or recorder), the trigger is not asked again for this long, so a
    // camera that keeps rolling does not take a new take number on every frame.
    static constexpr int kFailedStartCooldownFrames = 150;

    ChannelWork(std::weak_ptr<CaptureChannel> channel, std::shared_ptr<SerialQueue> queue,
                ChannelSession* session, QPointer<QObject> sessionObject, CaptureServices services,
                bool supportsHANCInput, int index);

    // The frame work.
    void handleFrame(const PixelBufferRef& frame, MediaTime streamTime, const std::optional<Timecode>& timecode,
                     std::optional<uint32_t> userBits, std::optional<bool> tcRecFlag,
                     const DLAncPackets& ancillary);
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
    void cameraLetterResult(const std::optional<QString>& letter);
    void slateResult(uint64_t scanTake, const std::optional<SlateInfo>& slate);

    // Replaces the trigger; the next frame is evaluated by the new one from its initial state.
    void replaceTrigger(std::shared_ptr<TriggerDetector> newTrigger);
    void setMonitoring(bool on);
    void toggleStop();  // a stop by hand
    // A start by hand: the next frame begins the take, so the movie starts with that frame's timecode.
    // Without a usable format or a signal, the status line says that nothing can be recorded.
    void toggleStart();
    // The input is gone (or the channel is): the running take is finished, a start by hand still waiting
    // is dropped, monitoring stops.
    void finishForRelease();

    // Posts fn to the main thread with the channel, when the channel still exists by then.
    void postToChannel(std::function<void(CaptureChannel&)> fn) const;
    // Posts fn to the main thread with the session, when the session still exists by then.
    void postToSession(std::function<void(ChannelSession&)> fn) const;
    // Both texts: the channel's status line and the session's message.
    void postFailure(const QString& text) const;

    // Fixed at creation.
    const std::weak_ptr<CaptureChannel> channel; // locked on the main thread only
    const std::shared_ptr<SerialQueue> queue;
    ChannelSession* const session;           // used on the main thread only, while sessionObject lives
    const QPointer<QObject> sessionObject;   // read on the main thread only
    const CaptureServices services;
    const bool supportsHANCInput;
    const int index;

    // Work queue only.
    std::shared_ptr<TriggerDetector> trigger;
    std::unique_ptr<ChannelRecorder> recorder;
    TakeRef take;
    uint64_t takeSerial = 0; // raised with every take started, so late scan results find their take
    std::optional<DLVideoFormat> format;
    bool startByHandPending = false; // a start by hand waits for its first frame
    int triggerCooldown = 0;
    bool isManualRecording = false;
    uint64_t uiCounter = 0;
    bool hasSlateReader = false;
    int slateCountdown = 0;
    bool slateRunning = false;
    float workLevelL = 0.0f;
    float workLevelR = 0.0f;
    std::unique_ptr<AudioMonitor> audioMonitor;
    std::optional<CameraRecFlagTrigger::Source> lastFlagSource;
    bool workHasSignal = false;
    int cameraIDScanRemaining = 0;
    bool cameraIDDetecting = false;
};

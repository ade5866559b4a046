// One virtual capture input (one SDK device) and the camera plugged to it. Its parts, by stage:
// VirtualInput.cpp, the SDK interfaces the bridge calls; VirtualInputControl.cpp, what tests and the
// scenario change (the camera, fault switches, the stepped clock) and the counters they read;
// VirtualInputCapture.cpp, the capture thread with absolute-deadline pacing or a stepped clock, and each
// frame's notifications. FrameMaker makes the frames themselves.
#pragma once

#include "FrameMaker.h"
#include "FrameTimeline.h"
#include "InputDescription.h"
#include "StepFaults.h"
#include "VirtualCardControl.h"
#include "VirtualObjects.h"
#include "VirtualPicture.h"

#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace vcard {

class VirtualInput final : public RefCounted<IDeckLink, IDeckLinkInput, IDeckLinkProfileAttributes,
                                             IDeckLinkConfiguration, IDeckLinkOutput> {
public:
    VirtualInput(int id, const InputDescription& description);

    int id() const { return m_id; }
    IDeckLink* deckLink() { return this; }

    HRESULT QueryInterface(REFIID iid, void** out) override;
    HRESULT GetDisplayName(const char** name) override;

    HRESULT SetCallback(IDeckLinkInputCallback* callback) override;
    HRESULT EnableVideoInput(uint32_t displayMode, uint32_t pixelFormat, uint32_t flags) override;
    HRESULT DisableVideoInput() override;
    HRESULT EnableAudioInput(uint32_t sampleRate, uint32_t sampleType, uint32_t channelCount) override;
    HRESULT DisableAudioInput() override;
    HRESULT GetDisplayMode(uint32_t displayMode, IDeckLinkDisplayMode** mode) override;
    HRESULT StartStreams() override;
    HRESULT StopStreams() override;
    HRESULT PauseStreams() override;
    HRESULT FlushStreams() override;

    HRESULT GetFlag(uint32_t attribute, bool* value) override;
    HRESULT GetInt(uint32_t item, int64_t* value) override; // attributes and configuration share 'vicn'
    HRESULT SetInt(uint32_t item, int64_t value) override;

    // Control, any thread.
    void setRolling(bool rolling);
    void setRollSignals(int mask);
    void setSignal(bool present);
    void changeFormat(const VideoMode* mode, uint32_t events);
    void failStep(int step, HRESULT result);
    void setTimecode(int sources, bool recordRun, bool dropFrame, const QString& start, uint32_t userBits);
    void setTone(double hz, double levelDb);
    void addPacket(const AncData& packet);
    void clearPackets();
    void setOsd(int slot, const OsdText& osd);
    void setSlate(const SlateContent& slate);
    void setStepped(bool stepped);
    int step(int count);
    VCardCounters counters() const;
    VCardInputState state() const;
    void markRemoved(); // unplugged from the machine: capture stops for good
    const QString& cameraLetter() const { return m_cameraLetter; } // fixed at creation; any thread
    // The scenario events of a stepped device, counted in its frames. Given once, before the device is
    // announced (no capture thread runs yet); its events run on the capture thread before each frame.
    void setFrameTimeline(std::unique_ptr<FrameTimeline> timeline);

private:
    // What one frame's notifications go to: the callback (one reference) and a format change to announce.
    struct Notice {
        IDeckLinkInputCallback* callback = nullptr;
        uint32_t events = 0;
        VideoMode announced;
    };

    ~VirtualInput() override;
    bool pausedForReconfiguration() const { return m_streaming && m_paused; } // called locked

    // The capture thread.
    void startThread(); // called locked
    void stopThread(std::unique_lock<std::mutex>& lock);
    void captureLoop(uint64_t generation);
    // One frame, stage by stage: the scenario's events due, the format notification, what the camera
    // sends, the frame made and delivered, the counters.
    void tick();
    void runDueEvents();
    Notice takeNotice();
    void announceFormat(const Notice& notice);
    bool readCamera(CameraState& camera); // false when no frame is to be delivered
    void deliver(IDeckLinkInputCallback* callback, const FrameMaker::Made& made); // releases callback
    void countDelivered(const FrameData& frame, bool signal, bool rolling, int64_t sampleFrames);

    const int m_id;
    const QString m_cameraLetter;
    const DeviceKind m_kind;
    const QString m_name;
    const bool m_sdi, m_hdmi, m_formatDetection, m_hanc;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    // Guarded by m_mutex.
    IDeckLinkInputCallback* m_callback = nullptr; // one reference while installed
    bool m_videoEnabled = false;
    bool m_audioEnabled = false;
    VideoMode m_enabledMode;
    uint32_t m_videoFlags = 0;
    bool m_streaming = false;
    bool m_paused = false;
    bool m_stopRequested = false;
    bool m_threadFinished = true;
    bool m_removed = false;
    int64_t m_connection = 0;
    int64_t m_hancFilter = 0;
    StepFaults m_faults;
    bool m_signal = true;
    VideoMode m_signalMode;
    uint32_t m_pendingEvents = 0;
    bool m_rolling = false;
    int m_rollSignals;
    int m_timecodeSources;
    bool m_recordRun;
    bool m_dropFrame;
    QString m_timecodeStart;
    uint32_t m_userBits;
    bool m_timecodeRestart = false;
    bool m_toneChanged = true;
    double m_toneHz;
    double m_toneLevelDb;
    std::vector<AncData> m_packets;
    PictureContent m_content;
    bool m_stepped;
    uint64_t m_stepsRequested = 0;
    uint64_t m_stepsDone = 0;
    VCardCounters m_counters{};
    bool m_lastDeliveredRolling = false;
    std::thread m_thread;
    uint64_t m_generation = 0; // one per StartStreams

    // Capture thread only (restarted by StartStreams before the thread starts).
    FrameMaker m_frames;

    // Capture thread only, never reset: the frame timeline and its clock (frames made since the device
    // exists, in every stream it ran).
    std::unique_ptr<FrameTimeline> m_frameTimeline;
    int64_t m_clockFrames = 0;
};

} // namespace vcard

// One usable capture input: starts and stops its card input and hands frames, audio, format changes and
// signal loss to its delegate on the card's capture thread.
#pragma once

#include "Bridge/ComPtr.h"
#include "Bridge/DLTypes.h"
#include "Platform/MediaTime.h"
#include "Platform/PixelBuffer.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class DLCallback;
class DLInputDevice;

// Receives an input device's deliveries. Every method runs synchronously on the card's capture thread
// (the first didChangeFormat on the thread that starts the device), one at a time per device; it must
// return quickly and hand longer work elsewhere. The device holds its delegate weakly.
class DLInputDeviceDelegate {
public:
    virtual ~DLInputDeviceDelegate() = default;

    // A frame with an input source whose size matches the current format. frame: UYVY of that size,
    // from the device's pool; keep the reference to keep the frame. streamTime: in the format's time
    // scale. timecode: RP188, else VITC, else none. ancillary: empty when the frame carries none.
    virtual void didReceiveFrame(DLInputDevice& device, const PixelBufferRef& frame, MediaTime streamTime,
                                 const std::optional<DLTimecode>& timecode, const DLAncPackets& ancillary) = 0;
    // An audio packet while the input has a signal. samples: interleaved signed 16-bit little-endian
    // stereo, frameCount × 4 bytes (shared, keep the array to keep it). streamTime: time scale 48000.
    virtual void didReceiveAudio(DLInputDevice& device, const QByteArray& samples, int64_t frameCount,
                                 MediaTime streamTime) = 0;
    // At start when the start mode is available, and after every detected mode change.
    virtual void didChangeFormat(DLInputDevice& device, const DLVideoFormat& format) = 0;
    // Once when frames arrive without an input source after frames with one.
    virtual void didLoseSignal(DLInputDevice& device) = 0;
};

class DLInputDevice : public std::enable_shared_from_this<DLInputDevice> {
public:
    static constexpr const char* kErrorDomain = "DeckLink";

    // A device for an SDK device that offers an input, or null (an output-only card, or a driver of
    // another SDK generation). Reads the name and the four capability flags once. Any thread.
    static std::shared_ptr<DLInputDevice> create(IDeckLink* deckLink);
    // Stops the device as stop() does, then releases the SDK objects and the pool.
    ~DLInputDevice();
    DLInputDevice(const DLInputDevice&) = delete;
    DLInputDevice& operator=(const DLInputDevice&) = delete;

    // Starts capture on connection. True at once when already running (the connection is not changed:
    // stop first to switch). On failure returns false, fills *error (domain "DeckLink", the card's result
    // code, the Korean text) when given, and leaves the device as before the call, ready for another
    // start. May block while the card starts; any thread except the capture thread; not concurrently
    // with stop(). The first didChangeFormat is sent on the calling thread before this returns.
    bool startWithConnection(DLInputConnection connection, DLError* error = nullptr);
    // Stops the streams, disables whatever inputs are enabled and removes the callback; the device can
    // be started again. Returns when no delivery runs any more. Same threads as start.
    void stop();

    // Read-only properties; any thread.
    const QString& displayName() const { return m_displayName; }
    bool supportsSDI() const { return m_supportsSDI; }
    bool supportsHDMI() const { return m_supportsHDMI; }
    bool supportsFormatDetection() const { return m_supportsFormatDetection; }
    bool supportsHANCInput() const { return m_supportsHANCInput; }
    DLInputConnection connection() const { return m_connection; }
    bool isRunning() const { return m_running; }
    // Frames with a signal that the device could not hand on since it was created: every pool buffer
    // was still held by receivers, or the card's bytes could not be read. Any thread.
    int64_t droppedFrames() const { return m_droppedFrames.load(std::memory_order_relaxed); }

    // The delegate, held weakly. Any thread.
    void setDelegate(const std::weak_ptr<DLInputDeviceDelegate>& delegate);
    std::shared_ptr<DLInputDeviceDelegate> delegate() const;

private:
    friend class DLCallback;
    DLInputDevice(ComPtr<IDeckLink> deckLink, ComPtr<IDeckLinkInput> input);

    // Card notifications, on the capture thread (through DLCallback).
    void handleFormatChanged(uint32_t events, IDeckLinkDisplayMode* newMode);
    void handleFrameArrived(IDeckLinkVideoInputFrame* videoFrame, IDeckLinkAudioInputPacket* audioPacket);

    bool configureForMode(IDeckLinkDisplayMode* mode);
    PixelBufferRef copyFrame(IDeckLinkVideoInputFrame* frame);
    void disableInputs();
    bool fail(DLError* error, HRESULT result, const QString& message);

    ComPtr<IDeckLink> m_deckLink;  // one reference for the device's life
    ComPtr<IDeckLinkInput> m_input; // one reference for the device's life
    QString m_displayName;
    bool m_supportsSDI = false;
    bool m_supportsHDMI = false;
    bool m_supportsFormatDetection = false;
    bool m_supportsHANCInput = false;

    // Starting/stopping thread only (never while the streams run).
    ComPtr<DLCallback> m_callback;
    bool m_videoEnabled = false;
    bool m_audioEnabled = false;
    DLInputConnection m_connection = DLInputConnection::SDI;

    // Written by the starting thread before StartStreams and by the capture thread while streaming;
    // the card delivers one notification at a time, and stop() stops the streams before touching them.
    std::unique_ptr<PixelBufferPool> m_pool;
    std::optional<DLVideoFormat> m_currentFormat;
    std::atomic<bool> m_hasSignal{false};
    std::atomic<bool> m_running{false};
    std::atomic<int64_t> m_droppedFrames{0}; // written on the capture thread

    mutable std::mutex m_delegateMutex; // held only to copy the pointer
    std::weak_ptr<DLInputDeviceDelegate> m_delegate;
};

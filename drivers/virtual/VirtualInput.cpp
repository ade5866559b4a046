// A virtual capture input: SDK behaviour, fault switches, and the capture thread that produces frames.
#include "VirtualInput.h"

#include <QRegularExpression>

#include <chrono>
#include <cmath>

namespace vcard {
namespace {

using namespace CardSDK;
using Clock = std::chrono::steady_clock;

constexpr auto kStopTimeout = std::chrono::seconds(5);    // a capture thread ends well within this
constexpr auto kStepTimeout = std::chrono::seconds(30);   // vcard_step gives up after this
constexpr auto kIdleWait = std::chrono::milliseconds(100); // stepped thread re-checks its flags
constexpr auto kResyncAfter = std::chrono::seconds(1);    // a stall longer than this drops the backlog
constexpr int kAudioRate = 48000;
constexpr int64_t kCameraFlagFilter = 0x52 << 8 | 0x4D;
constexpr uint8_t kCameraFlagDID = 0x52;
constexpr uint8_t kCameraFlagSDID = 0x4D;
constexpr int kCameraFlagPayloadSize = 16;
constexpr int kCameraFlagByte = 10;
constexpr uint8_t kCameraFlagRecording = 0x02;
constexpr uint32_t kCameraFlagLine = 9;

// Frames since midnight of a "HH:MM:SS:FF" text at the nominal rate; drop-frame numbers skip.
int64_t timecodeToFrames(const QString& text, int fps, bool dropFrame)
{
    static const QRegularExpression pattern(QStringLiteral("\\A(\\d\\d):(\\d\\d):(\\d\\d)[:;](\\d\\d)\\z"));
    const auto match = pattern.match(text);
    if (!match.hasMatch() || fps <= 0) {
        return 0;
    }
    const int64_t h = match.captured(1).toInt(), m = match.captured(2).toInt(), s = match.captured(3).toInt(),
                  f = match.captured(4).toInt();
    int64_t frames = ((h * 60 + m) * 60 + s) * fps + f;
    if (dropFrame && fps % 30 == 0) {
        const int64_t minutes = h * 60 + m;
        frames -= (fps / 15) * (minutes - minutes / 10);
    }
    return frames;
}

TimecodeValue framesToTimecode(int64_t frames, int fps, bool dropFrame)
{
    TimecodeValue value;
    if (fps <= 0) {
        return value;
    }
    const bool drop = dropFrame && fps % 30 == 0;
    if (drop) {
        // Put the skipped numbers back: fps/15 at the start of every minute but each tenth.
        const int64_t skip = fps / 15;
        const int64_t perTenMinutes = int64_t(fps) * 600 - skip * 9;
        const int64_t perMinute = int64_t(fps) * 60 - skip;
        const int64_t tens = frames / perTenMinutes;
        const int64_t rest = frames % perTenMinutes;
        frames += skip * 9 * tens + (rest > skip ? skip * ((rest - skip) / perMinute) : 0);
    }
    frames %= int64_t(fps) * 86400;
    value.frames = uint8_t(frames % fps);
    const int64_t totalSeconds = frames / fps;
    value.seconds = uint8_t(totalSeconds % 60);
    value.minutes = uint8_t(totalSeconds / 60 % 60);
    value.hours = uint8_t(totalSeconds / 3600 % 24);
    if (drop) {
        value.flags |= kTimecodeFlagDropFrame;
    }
    return value;
}

QString timecodeText(const TimecodeValue& tc)
{
    const QChar separator = (tc.flags & kTimecodeFlagDropFrame) ? QLatin1Char(';') : QLatin1Char(':');
    return QStringLiteral("%1:%2:%3%4%5")
        .arg(tc.hours, 2, 10, QLatin1Char('0'))
        .arg(tc.minutes, 2, 10, QLatin1Char('0'))
        .arg(tc.seconds, 2, 10, QLatin1Char('0'))
        .arg(separator)
        .arg(tc.frames, 2, 10, QLatin1Char('0'));
}

Clock::duration periodOf(const VideoMode& mode)
{
    if (!mode.isValid()) {
        return std::chrono::milliseconds(40); // a broken mode still paces at a sane rate
    }
    return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(
        rescale(mode.frameDuration, mode.timeScale, 1'000'000'000)));
}

} // namespace

VirtualInput::VirtualInput(int id, const InputDescription& description)
    : m_id(id), m_kind(description.kind), m_name(description.name), m_sdi(description.sdi), m_hdmi(description.hdmi),
      m_formatDetection(description.formatDetection), m_hanc(description.hanc), m_signalMode(description.mode),
      m_rollSignals(description.rollSignals), m_timecodeSources(description.timecodeSources), m_recordRun(description.recordRun),
      m_dropFrame(description.dropFrame), m_timecodeStart(description.timecodeStart), m_userBits(description.userBits),
      m_toneHz(description.toneHz), m_toneLevelDb(description.toneLevelDb), m_packets(description.packets), m_stepped(description.stepped)
{
    m_content.cameraLetter = description.camera;
    m_counters.rollTimecode[0] = m_counters.rollTimecode[1] = m_counters.rollTimecode[2] = m_counters.rollTimecode[3] = -1;
}

VirtualInput::~VirtualInput()
{
    std::unique_lock lock(m_mutex);
    stopThread(lock);
    if (m_callback) {
        m_callback->Release();
    }
}

HRESULT VirtualInput::QueryInterface(REFIID iid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    *out = nullptr;
    if (answer<IDeckLink>(this, iid, IID_IDeckLink, out) || answer<IDeckLink>(this, iid, IID_IUnknown, out)) {
        return S_OK;
    }
    switch (m_kind) {
    case DeviceKind::Input: {
        std::lock_guard lock(m_mutex);
        if (answer<IDeckLinkInput>(this, iid, IID_IDeckLinkInput, out) ||
            answer<IDeckLinkProfileAttributes>(this, iid, IID_IDeckLinkProfileAttributes, out) ||
            (!failure(VCARD_STEP_CONFIGURATION) &&
             answer<IDeckLinkConfiguration>(this, iid, IID_IDeckLinkConfiguration, out))) {
            return S_OK;
        }
        break;
    }
    case DeviceKind::OutputOnly:
        if (answer<IDeckLinkOutput>(this, iid, IID_IDeckLinkOutput, out) ||
            answer<IDeckLinkProfileAttributes>(this, iid, IID_IDeckLinkProfileAttributes, out)) {
            return S_OK;
        }
        break;
    case DeviceKind::Legacy:
        // A driver of an earlier generation: its input answers only the old identifier.
        if (answer<IDeckLink>(this, iid, kLegacyInputIIDs[0], out)) {
            return S_OK;
        }
        break;
    case DeviceKind::Other:
        break;
    }
    return E_NOINTERFACE;
}

HRESULT VirtualInput::GetDisplayName(const char** name)
{
    if (!name) {
        return E_POINTER;
    }
    *name = copyText(m_name);
    return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT VirtualInput::failure(int step) const
{
    const auto found = m_failures.find(step);
    return found == m_failures.end() ? S_OK : found->second;
}

HRESULT VirtualInput::SetCallback(IDeckLinkInputCallback* callback)
{
    if (callback) {
        callback->AddRef();
    }
    IDeckLinkInputCallback* previous = nullptr;
    {
        std::lock_guard lock(m_mutex);
        previous = std::exchange(m_callback, callback);
    }
    if (previous) {
        previous->Release(); // outside the lock: the capture thread may hold its own reference
    }
    return S_OK;
}

HRESULT VirtualInput::EnableVideoInput(uint32_t displayMode, uint32_t pixelFormat, uint32_t flags)
{
    std::lock_guard lock(m_mutex);
    if (const HRESULT result = failure(VCARD_STEP_ENABLE_VIDEO)) {
        return result;
    }
    if (m_removed) {
        return E_FAIL;
    }
    // Enabled once; again only to switch modes while the streams are paused.
    if (m_videoEnabled && !pausedForReconfiguration()) {
        return E_ACCESSDENIED;
    }
    const VideoMode* mode = modeByCode(displayMode);
    if (!mode && displayMode == m_signalMode.code) {
        mode = &m_signalMode; // a mode of the camera's own, announced by a format change
    }
    if (!mode || pixelFormat != kPixelFormat8BitYUV) {
        return E_INVALIDARG;
    }
    m_enabledMode = *mode;
    m_videoFlags = flags;
    m_videoEnabled = true;
    return S_OK;
}

HRESULT VirtualInput::DisableVideoInput()
{
    std::lock_guard lock(m_mutex);
    m_videoEnabled = false;
    m_enabledMode = {};
    m_videoFlags = 0;
    return S_OK;
}

HRESULT VirtualInput::EnableAudioInput(uint32_t sampleRate, uint32_t sampleType, uint32_t channelCount)
{
    std::lock_guard lock(m_mutex);
    if (const HRESULT result = failure(VCARD_STEP_ENABLE_AUDIO)) {
        return result;
    }
    if (m_audioEnabled && !pausedForReconfiguration()) {
        return E_ACCESSDENIED;
    }
    if (sampleRate != kAudioSampleRate48kHz || sampleType != kAudioSampleType16BitInteger || channelCount != 2) {
        return E_INVALIDARG;
    }
    m_audioEnabled = true;
    return S_OK;
}

HRESULT VirtualInput::DisableAudioInput()
{
    std::lock_guard lock(m_mutex);
    m_audioEnabled = false;
    return S_OK;
}

HRESULT VirtualInput::GetDisplayMode(uint32_t displayMode, IDeckLinkDisplayMode** mode)
{
    if (!mode) {
        return E_POINTER;
    }
    *mode = nullptr;
    std::lock_guard lock(m_mutex);
    if (const HRESULT result = failure(VCARD_STEP_DISPLAY_MODE)) {
        return result;
    }
    const VideoMode* found = modeByCode(displayMode);
    if (!found) {
        return E_INVALIDARG;
    }
    *mode = new DisplayMode(*found);
    return S_OK;
}

HRESULT VirtualInput::StartStreams()
{
    std::unique_lock lock(m_mutex);
    if (const HRESULT result = failure(VCARD_STEP_START_STREAMS)) {
        return result;
    }
    if (m_streaming) {
        if (!m_paused) {
            return E_ACCESSDENIED;
        }
        m_paused = false;
        return S_OK;
    }
    if (!m_videoEnabled || m_removed) {
        return E_UNEXPECTED;
    }
    stopThread(lock); // a thread that stopped itself from its own callback is joined here
    m_streaming = true;
    m_paused = false;
    m_stopRequested = false;
    m_threadFinished = false;
    m_stepsRequested = 0;
    // A card that detects formats tells at once when the camera sends another mode than the one enabled;
    // the first frame's tick carries the notification.
    if (!(m_signalMode == m_enabledMode) && m_signalMode.isValid()) {
        m_pendingEvents |= kFormatChangedDisplayMode;
    }
    m_streamMode = m_enabledMode;
    m_streamTicks = 0;
    m_modeFrames = 0;
    m_audioBase = 0;
    m_audioSent = 0;
    m_lastDeliveredRolling = false;
    const uint64_t generation = ++m_generation;
    AddRef(); // the thread keeps its input alive and releases it as its very last step
    m_thread = std::thread([this, generation] {
        captureLoop(generation);
        Release();
    });
    return S_OK;
}

void VirtualInput::stopThread(std::unique_lock<std::mutex>& lock)
{
    m_stopRequested = true;
    m_streaming = false;
    m_paused = false;
    m_wake.notify_all();
    if (!m_thread.joinable()) {
        return;
    }
    if (m_thread.get_id() == std::this_thread::get_id()) {
        m_thread.detach(); // stopped from its own callback: it ends when the callback returns
        return;
    }
    const bool ended = m_wake.wait_for(lock, kStopTimeout, [this] { return m_threadFinished; });
    lock.unlock();
    if (ended) {
        m_thread.join();
    } else {
        qWarning("virtual card: capture thread of input %d did not stop in time", m_id);
        m_thread.detach();
    }
    lock.lock();
}

HRESULT VirtualInput::StopStreams()
{
    std::unique_lock lock(m_mutex);
    if (!m_streaming) {
        return E_UNEXPECTED;
    }
    stopThread(lock);
    return S_OK;
}

HRESULT VirtualInput::PauseStreams()
{
    std::lock_guard lock(m_mutex);
    if (!m_streaming) {
        return E_UNEXPECTED;
    }
    m_paused = true;
    return S_OK;
}

HRESULT VirtualInput::FlushStreams() { return S_OK; } // nothing is ever queued

HRESULT VirtualInput::GetFlag(uint32_t attribute, bool* value)
{
    if (!value) {
        return E_POINTER;
    }
    if (attribute == kAttrSupportsInputFormatDetection) {
        *value = m_formatDetection;
        return S_OK;
    }
    if (attribute == kAttrSupportsHANCInput) {
        *value = m_hanc;
        return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT VirtualInput::GetInt(uint32_t item, int64_t* value)
{
    if (!value) {
        return E_POINTER;
    }
    if (item == kAttrVideoInputConnections) {
        *value = (m_sdi ? kConnectionBitSDI : 0) | (m_hdmi ? kConnectionBitHDMI : 0);
        return S_OK;
    }
    std::lock_guard lock(m_mutex);
    if (item == kConfigHANCInputFilter1) {
        *value = m_hancFilter;
        return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT VirtualInput::SetInt(uint32_t item, int64_t value)
{
    std::lock_guard lock(m_mutex);
    if (item == kConfigVideoInputConnection) {
        if ((value == kConnectionValueSDI && m_sdi) || (value == kConnectionValueHDMI && m_hdmi)) {
            m_connection = value;
            return S_OK;
        }
        return E_INVALIDARG;
    }
    if (item == kConfigHANCInputFilter1) {
        if (!m_hanc) {
            return E_NOTIMPL;
        }
        m_hancFilter = value;
        return S_OK;
    }
    return E_INVALIDARG;
}

void VirtualInput::setRolling(bool rolling)
{
    std::lock_guard lock(m_mutex);
    m_rolling = rolling;
}

void VirtualInput::setRollSignals(int mask)
{
    std::lock_guard lock(m_mutex);
    m_rollSignals = mask;
}

void VirtualInput::setSignal(bool present)
{
    std::lock_guard lock(m_mutex);
    m_signal = present;
}

void VirtualInput::changeFormat(const VideoMode* mode, uint32_t events)
{
    std::lock_guard lock(m_mutex);
    if ((events & kFormatChangedDisplayMode) && mode) {
        m_signalMode = *mode;
    }
    m_pendingEvents |= events;
}

void VirtualInput::failStep(int step, HRESULT result)
{
    std::lock_guard lock(m_mutex);
    if (result == S_OK) {
        m_failures.erase(step);
    } else {
        m_failures[step] = result;
    }
}

void VirtualInput::setTimecode(int sources, bool recordRun, bool dropFrame, const QString& start, uint32_t userBits)
{
    std::lock_guard lock(m_mutex);
    m_timecodeSources = sources;
    m_recordRun = recordRun;
    m_dropFrame = dropFrame;
    m_timecodeStart = start;
    m_userBits = userBits;
    m_timecodeRestart = true;
}

void VirtualInput::setTone(double hz, double levelDb)
{
    std::lock_guard lock(m_mutex);
    m_toneHz = hz;
    m_toneLevelDb = levelDb;
    m_toneChanged = true;
}

void VirtualInput::addPacket(const AncData& packet)
{
    std::lock_guard lock(m_mutex);
    m_packets.push_back(packet);
}

void VirtualInput::clearPackets()
{
    std::lock_guard lock(m_mutex);
    m_packets.clear();
}

void VirtualInput::setOsd(int slot, const OsdText& osd)
{
    std::lock_guard lock(m_mutex);
    if (slot >= 0 && slot < kOsdSlots) {
        m_content.osd[size_t(slot)] = osd;
    }
}

void VirtualInput::setSlate(const SlateContent& slate)
{
    std::lock_guard lock(m_mutex);
    m_content.slate = slate;
}

void VirtualInput::setStepped(bool stepped)
{
    std::lock_guard lock(m_mutex);
    m_stepped = stepped;
    m_wake.notify_all();
}

int VirtualInput::step(int count)
{
    std::unique_lock lock(m_mutex);
    if (!m_streaming || !m_stepped || count <= 0 || m_thread.get_id() == std::this_thread::get_id()) {
        return 0;
    }
    const uint64_t start = m_stepsDone;
    const uint64_t target = start + uint64_t(count);
    m_stepsRequested += uint64_t(count);
    m_wake.notify_all();
    m_wake.wait_for(lock, kStepTimeout, [&] { return m_stepsDone >= target || !m_streaming; });
    m_stepsRequested = 0;
    return int(m_stepsDone - start);
}

VCardCounters VirtualInput::counters() const
{
    std::lock_guard lock(m_mutex);
    return m_counters;
}

VCardInputState VirtualInput::state() const
{
    std::lock_guard lock(m_mutex);
    VCardInputState state{};
    state.videoEnabled = m_videoEnabled;
    state.audioEnabled = m_audioEnabled;
    state.streaming = m_streaming;
    state.callbackInstalled = m_callback != nullptr;
    state.enabledMode = m_videoEnabled ? m_enabledMode.code : 0;
    state.videoFlags = m_videoFlags;
    state.connection = m_connection;
    state.hancFilter = m_hancFilter;
    state.removed = m_removed;
    return state;
}

void VirtualInput::markRemoved()
{
    std::unique_lock lock(m_mutex);
    m_removed = true;
    stopThread(lock);
}

void VirtualInput::setFrameTimeline(std::unique_ptr<FrameTimeline> timeline)
{
    m_frameTimeline = std::move(timeline);
}

void VirtualInput::captureLoop(uint64_t generation)
{
    auto next = Clock::now();
    std::unique_lock lock(m_mutex);
    // A thread that was stopped from its own callback and detached must not outlive a newer start.
    while (!m_stopRequested && generation == m_generation) {
        if (m_stepped) {
            if (m_stepsRequested == 0) {
                m_wake.wait_for(lock, kIdleWait);
                continue;
            }
            --m_stepsRequested;
            lock.unlock();
            tick();
            lock.lock();
            ++m_stepsDone;
            m_wake.notify_all();
            next = Clock::now();
            continue;
        }
        // Absolute deadlines: next = last + period, so the cadence never drifts with the work done.
        const auto now = Clock::now();
        if (now < next) {
            m_wake.wait_until(lock, next);
            continue;
        }
        next += periodOf(m_enabledMode);
        if (now - next > kResyncAfter) {
            next = now;
        }
        lock.unlock();
        tick();
        lock.lock();
    }
    if (generation == m_generation) {
        m_threadFinished = true;
    }
    m_wake.notify_all();
}

void VirtualInput::tick()
{
    // The scenario's events for this frame first, without the lock: they act on this device (and may
    // remove it) through the same calls as anyone else.
    if (m_frameTimeline) {
        m_frameTimeline->runDue(m_clockFrames);
    }
    ++m_clockFrames;

    // What the notifications need, taken under the lock; the callback runs without it.
    IDeckLinkInputCallback* callback = nullptr;
    uint32_t events = 0;
    VideoMode announced;
    {
        std::lock_guard lock(m_mutex);
        callback = m_stopRequested ? nullptr : m_callback; // an event above may have removed the device
        if (callback) {
            callback->AddRef();
        }
        const bool detecting = m_formatDetection && (m_videoFlags & kVideoInputEnableFormatDetection);
        if (m_pendingEvents && detecting) {
            events = m_pendingEvents;
            announced = m_signalMode;
        }
        m_pendingEvents = 0; // without detection the card says nothing
    }
    if (!callback) {
        return;
    }
    if (events) {
        auto* mode = new DisplayMode(announced);
        callback->VideoInputFormatChanged(events, mode, kDetectedYCbCr422);
        mode->Release();
        std::lock_guard lock(m_mutex);
        ++m_counters.formatNotifications;
    }

    auto frame = std::make_shared<FrameData>();
    bool signal = false, rolling = false, audioEnabled = false;
    int rollSignals = 0, sources = 0;
    bool recordRun = false, dropFrame = false;
    QString start;
    uint32_t userBits = 0;
    VideoMode enabled, camera;
    int64_t hancFilter = 0;
    PictureContent content;
    {
        std::lock_guard lock(m_mutex);
        if (!m_videoEnabled || m_paused || m_stopRequested) {
            callback->Release();
            return;
        }
        signal = m_signal;
        rolling = m_rolling;
        audioEnabled = m_audioEnabled;
        rollSignals = m_rollSignals;
        sources = m_timecodeSources;
        recordRun = m_recordRun || (m_rollSignals & VCARD_ROLL_RECORD_RUN);
        dropFrame = m_dropFrame;
        start = m_timecodeStart;
        userBits = m_userBits;
        enabled = m_enabledMode;
        camera = m_signalMode;
        hancFilter = m_hancFilter;
        content = m_content;
        frame->packets = m_packets;
        if (m_timecodeRestart) {
            m_timecodeRestart = false;
            m_timecodeFrames = 0; // the new start value is the next frame's timecode
        }
        if (m_toneChanged) {
            m_toneChanged = false;
            const double amplitude = 32767.0 * std::pow(10.0, m_toneLevelDb / 20.0);
            const long hz = std::lround(m_toneHz);
            m_toneTable.resize(kAudioRate);
            for (int i = 0; i < kAudioRate; ++i) {
                m_toneTable[size_t(i)] = int16_t(std::lround(amplitude * std::sin(2.0 * M_PI * double(hz) * i / kAudioRate)));
            }
        }
    }

    // Stream time runs in the enabled mode's time scale; a new mode carries the elapsed time over.
    if (!(enabled == m_streamMode)) {
        m_streamTicks = rescale(m_streamTicks, m_streamMode.timeScale, enabled.timeScale);
        m_audioBase = m_audioSent;
        m_modeFrames = 0;
        m_streamMode = enabled;
    }
    frame->streamTime = m_streamTicks;
    frame->frameDuration = enabled.frameDuration;
    frame->timeScale = enabled.timeScale;
    m_streamTicks += enabled.frameDuration;

    // The camera's own size when it differs from the enabled mode (a card without detection shows it).
    const VideoMode& picture = (camera == enabled || camera.width <= 0 || camera.height <= 0) ? enabled : camera;
    frame->width = signal ? picture.width : enabled.width;
    frame->height = signal ? picture.height : enabled.height;
    frame->rowBytes = long(frame->width) * 2;

    const int fps = camera.nominalRate() > 0 ? camera.nominalRate() : enabled.nominalRate();
    TimecodeValue timecode = framesToTimecode(timecodeToFrames(start, fps, dropFrame) + m_timecodeFrames, fps, dropFrame);
    if (!recordRun || rolling) {
        ++m_timecodeFrames;
    }
    timecode.userBits = userBits;
    if (rolling && (rollSignals & VCARD_ROLL_TC_FLAG)) {
        timecode.flags |= kTimecodeFlagRecordingTriggered;
    }
    frame->timecode = timecode;
    frame->hasRP188 = signal && (sources & VCARD_TC_RP188);
    frame->hasVITC = signal && (sources & VCARD_TC_VITC);

    if (signal) {
        frame->flags = kFrameFlagDefault;
        if (rollSignals & VCARD_ROLL_OSD) {
            // In the lowest band of the picture, where camera displays keep their status line.
            content.osd[kOsdSlots - 1] = rolling ? OsdText{QStringLiteral("REC"), 0.80, 0.86, 0.06, 0xFF2020}
                                                 : OsdText{QStringLiteral("STBY"), 0.80, 0.86, 0.06, 0xFFFFFF};
        }
        if (frame->hasRP188 || frame->hasVITC) {
            content.timecodeText = timecodeText(timecode);
        }
        frame->bytes = m_picture.render(frame->width, frame->height, m_pictureFrames++, content);
        if (m_hanc && (rollSignals & VCARD_ROLL_ANC)) {
            AncData flag{kCameraFlagDID, kCameraFlagSDID, kCameraFlagLine, kAncillarySpaceHANC,
                         std::vector<uint8_t>(kCameraFlagPayloadSize, 0)};
            flag.bytes[kCameraFlagByte] = rolling ? kCameraFlagRecording : 0;
            frame->packets.insert(frame->packets.begin(), flag);
        }
        // HANC packets pass only the card's HANC filter; VANC packets always.
        std::erase_if(frame->packets, [&](const AncData& p) {
            return p.space == kAncillarySpaceHANC && (int64_t(p.did) << 8 | p.sdid) != hancFilter;
        });
    } else {
        frame->flags = kFrameHasNoInputSource;
        frame->bytes = m_picture.renderBlack(frame->width, frame->height);
        frame->packets.clear();
    }

    AudioPacket* audio = nullptr;
    int64_t sampleFrames = 0;
    if (audioEnabled && enabled.isValid()) {
        // Cumulative rounding: 1602, 1601, 1602, 1601, 1602 at 29.97.
        const int64_t due = m_audioBase + rescale((m_modeFrames + 1) * enabled.frameDuration, enabled.timeScale, kAudioRate);
        sampleFrames = std::max<int64_t>(0, due - m_audioSent);
        m_audio.resize(size_t(sampleFrames) * 2);
        for (int64_t i = 0; i < sampleFrames; ++i) {
            const int16_t sample = signal ? m_toneTable[size_t((m_tonePosition + i) % kAudioRate)] : 0;
            m_audio[size_t(i) * 2] = sample;
            m_audio[size_t(i) * 2 + 1] = sample;
        }
        m_tonePosition = (m_tonePosition + sampleFrames) % kAudioRate;
        audio = new AudioPacket(m_audio.data(), long(sampleFrames), m_audioSent);
        m_audioSent += sampleFrames;
    }
    ++m_modeFrames;

    auto* video = new VideoFrame(frame);
    callback->VideoInputFrameArrived(video, audio);
    video->Release();
    if (audio) {
        audio->Release();
    }
    callback->Release();

    std::lock_guard lock(m_mutex);
    m_counters.audioSampleFrames += uint64_t(sampleFrames);
    if (!signal) {
        ++m_counters.framesWithoutSignal;
        return;
    }
    ++m_counters.framesSent;
    if (rolling) {
        ++m_counters.framesSentRolling;
        if (!m_lastDeliveredRolling) {
            ++m_counters.rollCount;
            m_counters.rollStreamTime = frame->streamTime;
            m_counters.rollTimeScale = frame->timeScale;
            const bool hasTimecode = frame->hasRP188 || frame->hasVITC;
            m_counters.rollTimecode[0] = hasTimecode ? timecode.hours : -1;
            m_counters.rollTimecode[1] = hasTimecode ? timecode.minutes : -1;
            m_counters.rollTimecode[2] = hasTimecode ? timecode.seconds : -1;
            m_counters.rollTimecode[3] = hasTimecode ? timecode.frames : -1;
        }
    }
    m_lastDeliveredRolling = rolling;
}

} // namespace vcard

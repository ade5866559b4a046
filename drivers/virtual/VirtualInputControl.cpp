// A virtual capture input's controls: the camera and its signal, fault switches, the stepped clock, and
// the counters and state tests read. Any thread, except where a method says.
#include "VirtualInput.h"

#include <chrono>

namespace vcard {
namespace {

using namespace CardSDK;

constexpr auto kStepTimeout = std::chrono::seconds(30); // vcard_step gives up after this

} // namespace

// The flag is only stored here. The capture thread copies it in readCamera, so a change shows from
// the next frame read, and countDelivered counts a roll when a frame with signal is rolling and
// the last such frame was not.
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

// The events gather by OR until takeNotice collects them for the next frame, so two changes
// between frames give one notification that carries the later mode. The signal's mode moves only
// if the display-mode bit is set and mode is not null.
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
    m_faults.set(step, result);
}

void VirtualInput::setTimecode(int sources, bool recordRun, bool dropFrame, const QString& start, uint32_t userBits)
{
    std::lock_guard lock(m_mutex);
    m_timecodeSources = sources;
    m_recordRun = recordRun;
    m_dropFrame = dropFrame;
    m_timecodeStart = start;
    m_userBits = userBits;
    // One-shot: readCamera hands it to a single frame and clears it, so the timecode restarts once
    // per call.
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
    // The packet stays in the list and is copied for each frame read until clearPackets.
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
    // Wakes a thread waiting for its deadline or idling, so it looks at the new mode at once.
    m_wake.notify_all();
}

int VirtualInput::step(int count)
{
    std::unique_lock lock(m_mutex);
    // From a callback or event on the capture thread the wait below could not end, as that same
    // thread has to make the frames.
    if (!m_streaming || !m_stepped || count <= 0 || m_thread.get_id() == std::this_thread::get_id()) {
        return 0;
    }
    // With 7 steps done, step(3) waits for 10 and returns 3; if the stream stops after two of
    // them, it returns 2.
    const uint64_t start = m_stepsDone;
    const uint64_t target = start + uint64_t(count);
    m_stepsRequested += uint64_t(count);
    m_wake.notify_all();
    m_wake.wait_for(lock, kStepTimeout, [&] { return m_stepsDone >= target || !m_streaming; });
    // Steps left after a timeout or a stop are dropped, so they do not run later unasked.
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
    // Set before stopThread, which gives up the lock while it waits.
    m_removed = true;
    stopThread(lock);
}

void VirtualInput::setFrameTimeline(std::unique_ptr<FrameTimeline> timeline)
{
    // Written without the lock because runDueEvents reads it without the lock too.
    m_frameTimeline = std::move(timeline);
}

} // namespace vcard

// A virtual capture input's capture thread: its start and stop, its pacing (absolute deadlines, or a
// stepped clock), and each frame from the scenario's events to the counters.
#include "VirtualInput.h"

#include <chrono>
#include <utility>

namespace vcard {
namespace {

using namespace CardSDK;
using Clock = std::chrono::steady_clock;

constexpr auto kStopTimeout = std::chrono::seconds(5);    // a capture thread ends well within this
constexpr auto kIdleWait = std::chrono::milliseconds(100); // stepped thread re-checks its flags
constexpr auto kResyncAfter = std::chrono::seconds(1);    // a stall longer than this drops the backlog

Clock::duration periodOf(const VideoMode& mode)
{
    if (!mode.isValid()) {
        return std::chrono::milliseconds(40); // a broken mode still paces at a sane rate
    }
    return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(
        rescale(mode.frameDuration, mode.timeScale, 1'000'000'000)));
}

} // namespace

void VirtualInput::startThread()
{
    const uint64_t generation = ++m_generation;
    AddRef(); // the thread keeps its input alive and releases it as its very last step
    m_thread = std::thread([this, generation] {
        captureLoop(generation);
        Release();
    });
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
    runDueEvents();
    const Notice notice = takeNotice();
    if (!notice.callback) {
        return;
    }
    if (notice.events) {
        announceFormat(notice);
    }
    CameraState camera;
    if (!readCamera(camera)) {
        notice.callback->Release();
        return;
    }
    const bool signal = camera.signal;
    const bool rolling = camera.rolling;
    const FrameMaker::Made made = m_frames.make(std::move(camera));
    deliver(notice.callback, made);
    countDelivered(*made.video, signal, rolling, made.sampleFrames);
}

void VirtualInput::runDueEvents()
{
    // Without the lock: the events act on this device (and may remove it) through the same calls as
    // anyone else.
    if (m_frameTimeline) {
        m_frameTimeline->runDue(m_clockFrames);
    }
    ++m_clockFrames;
}

VirtualInput::Notice VirtualInput::takeNotice()
{
    // Taken under the lock; the callback runs without it.
    Notice notice;
    std::lock_guard lock(m_mutex);
    notice.callback = m_stopRequested ? nullptr : m_callback; // an event may have removed the device
    if (notice.callback) {
        notice.callback->AddRef();
    }
    const bool detecting = m_formatDetection && (m_videoFlags & kVideoInputEnableFormatDetection);
    if (m_pendingEvents && detecting) {
        notice.events = m_pendingEvents;
        notice.announced = m_signalMode;
    }
    m_pendingEvents = 0; // without detection the card says nothing
    return notice;
}

void VirtualInput::announceFormat(const Notice& notice)
{
    auto* mode = new DisplayMode(notice.announced);
    notice.callback->VideoInputFormatChanged(notice.events, mode, kDetectedYCbCr422);
    mode->Release();
    std::lock_guard lock(m_mutex);
    ++m_counters.formatNotifications;
}

bool VirtualInput::readCamera(CameraState& camera)
{
    std::lock_guard lock(m_mutex);
    if (!m_videoEnabled || m_paused || m_stopRequested) {
        return false;
    }
    camera.signal = m_signal;
    camera.rolling = m_rolling;
    camera.audioEnabled = m_audioEnabled;
    camera.rollSignals = m_rollSignals;
    camera.timecodeSources = m_timecodeSources;
    camera.recordRun = m_recordRun || (m_rollSignals & VCARD_ROLL_RECORD_RUN);
    camera.dropFrame = m_dropFrame;
    camera.timecodeStart = m_timecodeStart;
    camera.userBits = m_userBits;
    camera.restartTimecode = std::exchange(m_timecodeRestart, false);
    if (std::exchange(m_toneChanged, false)) {
        camera.newTone = CameraState::Tone{m_toneHz, m_toneLevelDb};
    }
    camera.enabled = m_enabledMode;
    camera.camera = m_signalMode;
    camera.hancFilter = m_hancFilter;
    camera.content = m_content;
    camera.packets = m_packets;
    return true;
}

void VirtualInput::deliver(IDeckLinkInputCallback* callback, const FrameMaker::Made& made)
{
    auto* video = new VideoFrame(made.video);
    callback->VideoInputFrameArrived(video, made.audio);
    video->Release();
    if (made.audio) {
        made.audio->Release();
    }
    callback->Release();
}

void VirtualInput::countDelivered(const FrameData& frame, bool signal, bool rolling, int64_t sampleFrames)
{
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
            m_counters.rollStreamTime = frame.streamTime;
            m_counters.rollTimeScale = frame.timeScale;
            const bool hasTimecode = frame.hasRP188 || frame.hasVITC;
            m_counters.rollTimecode[0] = hasTimecode ? frame.timecode.hours : -1;
            m_counters.rollTimecode[1] = hasTimecode ? frame.timecode.minutes : -1;
            m_counters.rollTimecode[2] = hasTimecode ? frame.timecode.seconds : -1;
            m_counters.rollTimecode[3] = hasTimecode ? frame.timecode.frames : -1;
        }
    }
    m_lastDeliveredRolling = rolling;
}

} // namespace vcard

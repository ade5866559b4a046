// Audio monitoring: packets into a bounded queue that the output drains on its own thread.
#include "Capture/AudioMonitor.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

// Between the monitor and its thread: the one word that passes is "stop".
struct AudioMonitor::Control {
    std::mutex mutex;
    std::condition_variable wake;
    bool stopRequested = false; // called locked
};

// The queue is given its limit in sample frames: at 48000 Hz, 48000 × 200 / 1000 = 9600.
AudioMonitor::AudioMonitor(int sampleRate, const AudioOutputFactory& makeOutput)
    : m_queue(std::make_shared<AudioQueue>(int64_t(sampleRate) * kMaxQueuedMilliseconds / 1000)),
      m_control(std::make_shared<Control>())
{
    // The thread holds its own references to the control block and queue and never captures this,
    // because the destructor returns without waiting for it.
    runServiceThread(QStringLiteral("aud/monitor"), [control = m_control, queue = m_queue, sampleRate, makeOutput] {
        std::unique_ptr<AudioOutput> output = makeOutput ? makeOutput()
                                                         : makeDefaultAudioOutput(QStringLiteral("aud/play"));
        if (output) {
            output->start(queue, sampleRate);
        }
        {
            std::unique_lock lock(control->mutex);
            // The predicate also catches a stop requested while the output was still being built,
            // whose notification nobody was waiting for.
            control->wake.wait(lock, [&] { return control->stopRequested; });
        }
        if (output) {
            output->stop();
        }
    });
}

AudioMonitor::~AudioMonitor() { stop(); }

void AudioMonitor::schedule(const QByteArray& bytes, int64_t frameCount)
{
    if (frameCount <= 0 || m_stopped) {
        return;
    }
    // A short packet limits the count: 10 bytes with a frameCount of 5 give 2 whole four-byte
    // frames.
    const int64_t frames = std::min<int64_t>(frameCount, bytes.size() / AudioQueue::kBytesPerFrame);
    m_queue->push(bytes.constData(), frames * AudioQueue::kBytesPerFrame);
}

void AudioMonitor::stop()
{
    if (m_stopped) {
        return;
    }
    m_stopped = true;
    {
        // Set under the mutex so that the change cannot slip between the thread's check and its
        // sleep.
        std::lock_guard lock(m_control->mutex);
        m_control->stopRequested = true;
    }
    m_control->wake.notify_all();
}

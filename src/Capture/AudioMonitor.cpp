// Audio monitoring: packets into a bounded queue that the output drains on its own thread.
#include "Capture/AudioMonitor.h"

#include <algorithm>

AudioMonitor::AudioMonitor(int sampleRate, const AudioOutputFactory& makeOutput)
    : m_queue(std::make_shared<AudioQueue>(int64_t(sampleRate) * kMaxQueuedMilliseconds / 1000)),
      m_output(makeOutput ? makeOutput() : makeDefaultAudioOutput(QStringLiteral("aud/monitor")))
{
    if (m_output) {
        m_output->start(m_queue, sampleRate);
    }
}

AudioMonitor::~AudioMonitor() { stop(); }

void AudioMonitor::schedule(const QByteArray& bytes, int64_t frameCount)
{
    if (frameCount <= 0 || m_stopped) {
        return;
    }
    const int64_t frames = std::min<int64_t>(frameCount, bytes.size() / AudioQueue::kBytesPerFrame);
    m_queue->push(bytes.constData(), frames * AudioQueue::kBytesPerFrame);
}

void AudioMonitor::stop()
{
    if (m_stopped) {
        return;
    }
    m_stopped = true;
    if (m_output) {
        m_output->stop();
    }
}

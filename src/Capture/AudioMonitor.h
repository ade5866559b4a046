// Plays a channel's input audio on the computer's default output while monitoring is on.
#pragma once

#include "Platform/AudioOutput.h"

#include <QByteArray>

#include <functional>
#include <memory>

using AudioOutputFactory = std::function<std::unique_ptr<AudioOutput>()>;

// Created, fed and stopped on the channel's work queue, which never waits for the sound layer: the output
// is made, started, stopped and released on a thread of the monitor's own (an output may keep that thread
// waiting for as long as its sound server does), and plays on its own. At most kMaxQueuedMilliseconds of
// audio wait for the output: a card clock slightly faster than the sound card's drops the oldest audio
// instead of letting latency grow.
class AudioMonitor {
public:
    static constexpr int kMaxQueuedMilliseconds = 200;
    static constexpr int kChannels = 2;

    // Has the output (the default device when makeOutput is empty) built and started on the monitor's
    // thread, and returns at once. A machine without an output device leaves the monitor silent, with no
    // message.
    explicit AudioMonitor(int sampleRate, const AudioOutputFactory& makeOutput = {});
    // Stops the output: a monitor that goes away never leaves a device playing. Returns at once.
    ~AudioMonitor();
    AudioMonitor(const AudioMonitor&) = delete;
    AudioMonitor& operator=(const AudioMonitor&) = delete;

    // Queues a packet (interleaved signed 16-bit little-endian stereo; frameCount sample frames) for
    // playing. Only the whole frames present, at most frameCount, are played; nothing when frameCount
    // is not above 0.
    void schedule(const QByteArray& bytes, int64_t frameCount);
    // Has the output stopped and released on the monitor's thread and returns at once; scheduling
    // afterwards plays nothing. Idempotent.
    void stop();

    const AudioQueue& queue() const { return *m_queue; }
    bool isStopped() const { return m_stopped; }

private:
    struct Control;

    std::shared_ptr<AudioQueue> m_queue;
    std::shared_ptr<Control> m_control;
    bool m_stopped = false;
};

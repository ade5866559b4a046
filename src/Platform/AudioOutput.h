// The sound layer of audio monitoring: a bounded queue of 16-bit stereo audio, and the output that plays
// it on the computer's default device (Qt Multimedia) on a thread of its own.
#pragma once

#include <QByteArray>
#include <QString>

#include "Platform/ServiceThread.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

// Interleaved signed 16-bit little-endian stereo between a producer (a channel's work queue) and an
// output's playing thread. Holds at most maxFrames sample frames: a producer whose clock runs slightly
// faster than the output's drops the oldest audio instead of growing latency and memory.
class AudioQueue {
public:
    static constexpr int kBytesPerFrame = 4; // 2 channels × 16 bits

    explicit AudioQueue(int64_t maxFrames);

    // Any thread; never blocks for long. Appends the whole frames of bytes, then drops the oldest frames
    // beyond the cap.
    void push(const char* bytes, int64_t byteCount);
    // Any thread: moves up to maxBytes (whole frames) into out; returns the bytes moved.
    int64_t read(char* out, int64_t maxBytes);

    int64_t queuedFrames() const;
    int64_t droppedFrames() const;
    int64_t maxFrames() const { return m_maxFrames; }
    // The oldest queued frame's left sample (tests look at which audio survived); 0 when empty.
    int16_t frontLeftSample() const;

private:
    const int64_t m_maxFrames;
    mutable std::mutex m_mutex;
    std::deque<char> m_bytes;  // called locked
    int64_t m_dropped = 0;     // called locked
};

// Plays an AudioQueue. Implementations: the default device through QAudioSink, and fakes in tests.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;

    // Starts playing queue at sampleRate (2 channels, 16 bits) and returns at once, on any thread. When
    // the machine has no output device, or it cannot be opened, the output stays silent and says
    // nothing; the queue still fills up to its cap.
    virtual void start(std::shared_ptr<AudioQueue> queue, int sampleRate) = 0;
    // Stops playing and releases the device; returns at once, never waits for the playing thread.
    // Idempotent.
    virtual void stop() = 0;
};

// The computer's default output through Qt Multimedia, on a thread named threadName (at most 15
// characters) that lives from start to stop. Its end waits a moment (5 s at most) for that thread to be
// done with Qt Multimedia; never end one on a thread that must not wait.
std::unique_ptr<AudioOutput> makeDefaultAudioOutput(const QString& threadName);

// The sound layer's own worker. Qt Multimedia connects to the sound server on the thread that first asks
// for its devices, and tries again from that thread's loop when the server is absent or fails: the first
// question is asked here (ensureSoundEngine), so that thread lives, and its loop runs, for the whole
// process. Every thread that works with the sound layer otherwise runs with runServiceThread: the sound
// server may keep it waiting for any time, and the process must not tear Qt Multimedia down under it.
ServiceThread& soundThread();
// Has Qt Multimedia's devices made on soundThread() if they are not yet, and waits until they are. Call
// it before anything else of Qt Multimedia, on a thread that may wait (never the main thread or a
// channel's queue); a sound server that never answers keeps the caller waiting.
void ensureSoundEngine();

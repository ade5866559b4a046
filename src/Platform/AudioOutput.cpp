// Audio monitoring output: a bounded sample queue and a QAudioSink on a detached thread of its own.
#include "Platform/AudioOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QEventLoop>
#include <QIODevice>
#include <QMediaDevices>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <utility>

AudioQueue::AudioQueue(int64_t maxFrames) : m_maxFrames(std::max<int64_t>(maxFrames, 1)) {}

void AudioQueue::push(const char* bytes, int64_t byteCount)
{
    const int64_t whole = byteCount - byteCount % kBytesPerFrame;
    if (!bytes || whole <= 0) {
        return;
    }
    std::lock_guard lock(m_mutex);
    m_bytes.insert(m_bytes.end(), bytes, bytes + whole);
    const int64_t excess = int64_t(m_bytes.size()) - m_maxFrames * kBytesPerFrame;
    if (excess > 0) {
        m_bytes.erase(m_bytes.begin(), m_bytes.begin() + excess);
        m_dropped += excess / kBytesPerFrame;
    }
}

int64_t AudioQueue::read(char* out, int64_t maxBytes)
{
    std::lock_guard lock(m_mutex);
    int64_t n = std::min<int64_t>(maxBytes, int64_t(m_bytes.size()));
    n -= n % kBytesPerFrame;
    if (n <= 0) {
        return 0;
    }
    std::copy(m_bytes.begin(), m_bytes.begin() + n, out);
    m_bytes.erase(m_bytes.begin(), m_bytes.begin() + n);
    return n;
}

int64_t AudioQueue::queuedFrames() const
{
    std::lock_guard lock(m_mutex);
    return int64_t(m_bytes.size()) / kBytesPerFrame;
}

int64_t AudioQueue::droppedFrames() const
{
    std::lock_guard lock(m_mutex);
    return m_dropped;
}

int16_t AudioQueue::frontLeftSample() const
{
    std::lock_guard lock(m_mutex);
    if (m_bytes.size() < 2) {
        return 0;
    }
    const uint16_t low = uint8_t(m_bytes[0]);
    const uint16_t high = uint8_t(m_bytes[1]);
    return int16_t(low | (high << 8));
}

namespace {

// What the sink pulls from: the queue, padded with silence when it runs dry so the sink never stalls.
class QueueDevice : public QIODevice {
public:
    explicit QueueDevice(std::shared_ptr<AudioQueue> queue) : m_queue(std::move(queue)) {}
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return 1 << 20; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 whole = maxSize - maxSize % AudioQueue::kBytesPerFrame;
        const qint64 got = m_queue->read(data, whole);
        std::memset(data + got, 0, size_t(whole - got));
        return whole;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::shared_ptr<AudioQueue> m_queue;
};

struct PlayerState {
    std::mutex mutex;
    bool stopRequested = false;  // called locked
    QEventLoop* loop = nullptr;  // called locked; set while the thread runs its loop
    bool ended = false;          // called locked; the thread is done with Qt Multimedia
    std::condition_variable endedChanged;
};

constexpr int kSinkBufferMilliseconds = 60; // the sink's own buffer, on top of the queue
// How long the output's owner waits at its end for the playing thread to be done with Qt Multimedia:
// a process that ends under a thread still asking for the default device crashes in Qt's own teardown.
constexpr auto kEndWait = std::chrono::seconds(5);

void runPlayer(std::shared_ptr<PlayerState> state, std::shared_ptr<AudioQueue> queue, int sampleRate)
{
    struct Ended {
        PlayerState& state;
        ~Ended()
        {
            std::lock_guard lock(state.mutex);
            state.ended = true;
            state.endedChanged.notify_all();
        }
    } ended{*state};
    ensureSoundEngine(); // may wait for as long as the sound server does: a stop meanwhile is looked at next
    {
        std::lock_guard lock(state->mutex);
        if (state->stopRequested) {
            return;
        }
    }
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        return; // no output device: silent, and nothing to say
    }
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) {
        return;
    }
    QEventLoop loop;
    QueueDevice source(queue);
    source.open(QIODevice::ReadOnly);
    QAudioSink sink(device, format);
    sink.setBufferSize(qsizetype(sampleRate) * AudioQueue::kBytesPerFrame * kSinkBufferMilliseconds / 1000);
    {
        std::lock_guard lock(state->mutex);
        if (state->stopRequested) {
            return;
        }
        state->loop = &loop;
    }
    sink.start(&source);
    loop.exec();
    sink.stop();
    std::lock_guard lock(state->mutex);
    state->loop = nullptr;
}

class QtAudioOutput : public AudioOutput {
public:
    explicit QtAudioOutput(QString threadName) : m_threadName(std::move(threadName)) {}
    ~QtAudioOutput() override
    {
        stop();
        if (m_started) {
            std::unique_lock lock(m_state->mutex);
            m_state->endedChanged.wait_for(lock, kEndWait, [&] { return m_state->ended; });
        }
    }

    void start(std::shared_ptr<AudioQueue> queue, int sampleRate) override
    {
        if (m_started.exchange(true)) {
            return;
        }
        // Detached: the thread keeps its own state, so stopping never waits for it; only the end of the
        // output does, briefly.
        runServiceThread(m_threadName, [state = m_state, queue = std::move(queue), sampleRate]() mutable {
            runPlayer(std::move(state), std::move(queue), sampleRate);
        });
    }

    void stop() override
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopRequested = true;
        if (m_state->loop) {
            QMetaObject::invokeMethod(m_state->loop, &QEventLoop::quit, Qt::QueuedConnection);
        }
    }

private:
    QString m_threadName;
    std::atomic<bool> m_started{false};
    std::shared_ptr<PlayerState> m_state = std::make_shared<PlayerState>();
};

} // namespace

std::unique_ptr<AudioOutput> makeDefaultAudioOutput(const QString& threadName)
{
    return std::make_unique<QtAudioOutput>(threadName);
}

ServiceThread& soundThread()
{
    static ServiceThread* const thread = new ServiceThread(QStringLiteral("aud/sound")); // never ends before the process
    return *thread;
}

void ensureSoundEngine()
{
    struct Engine {
        std::mutex mutex;
        std::condition_variable made;
        bool asked = false; // called locked
        bool ready = false; // called locked

        void makeHere() // sound thread only
        {
            {
                std::lock_guard lock(mutex);
                if (ready) {
                    return;
                }
            }
            QMediaDevices::defaultAudioOutput(); // the first question makes the devices and their connection here
            std::lock_guard lock(mutex);
            ready = true;
            made.notify_all();
        }
    };
    static Engine* const engine = new Engine; // lives as long as the process
    if (soundThread().isCurrent()) {
        engine->makeHere();
        return;
    }
    std::unique_lock lock(engine->mutex);
    if (!std::exchange(engine->asked, true)) {
        soundThread().post([] { engine->makeHere(); });
    }
    engine->made.wait(lock, [] { return engine->ready; });
}

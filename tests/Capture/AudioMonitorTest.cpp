// Audio monitoring: bounded latency against a fast card clock, silence without audio or device.
#include "Capture/AudioMonitor.h"

#include "CaptureTestSupport.h"
#include "HungService.h"

#include <QTest>

#include <gtest/gtest.h>

#include <QtEndian>

#include <atomic>
#include <mutex>

namespace {

constexpr int kRate = 48000;

// An output that plays only when the test says so, at the test's clock.
struct FakeOutput : AudioOutput {
    struct Log {
        std::mutex mutex;
        std::shared_ptr<AudioQueue> queue; // called locked
        std::atomic<int> starts{0};        // after queue is set
        std::atomic<int> stops{0};
        int64_t playedFrames = 0;
    };
    explicit FakeOutput(std::shared_ptr<Log> log) : log(std::move(log)) {}
    void start(std::shared_ptr<AudioQueue> queue, int sampleRate) override
    {
        EXPECT_EQ(sampleRate, kRate);
        std::lock_guard lock(log->mutex);
        log->queue = std::move(queue);
        ++log->starts;
    }
    void stop() override { ++log->stops; }
    // Plays frames sample frames from the queue.
    static void play(Log& log, int64_t frames)
    {
        std::vector<char> out(size_t(frames) * AudioQueue::kBytesPerFrame);
        std::lock_guard lock(log.mutex);
        log.playedFrames += log.queue->read(out.data(), int64_t(out.size())) / AudioQueue::kBytesPerFrame;
    }
    std::shared_ptr<Log> log;
};

// A packet of frames sample frames whose left samples all carry marker.
QByteArray packet(int64_t frames, int16_t marker)
{
    QByteArray bytes(int(frames * 4), '\0');
    for (int64_t i = 0; i < frames; ++i) {
        qToLittleEndian<int16_t>(marker, bytes.data() + i * 4);
        qToLittleEndian<int16_t>(int16_t(-marker), bytes.data() + i * 4 + 2);
    }
    return bytes;
}

} // namespace

TEST(AudioMonitor, FastCardClockKeepsLatencyBounded)
{
    auto log = std::make_shared<FakeOutput::Log>();
    AudioMonitor monitor(kRate, [log] { return std::make_unique<FakeOutput>(log); });
    ASSERT_TRUE(pumpUntil([&] { return log->starts == 1; }, 10000)); // on the monitor's own thread
    // The card delivers 1610 frames per video frame while the sound card plays 1600: without a cap
    // the wait would grow by 10 frames with every packet, for ever.
    const int64_t cap = int64_t(kRate) * AudioMonitor::kMaxQueuedMilliseconds / 1000;
    int64_t maxQueued = 0;
    for (int i = 1; i <= 3000; ++i) {
        monitor.schedule(packet(1610, int16_t(i)), 1610);
        FakeOutput::play(*log, 1600);
        maxQueued = std::max(maxQueued, monitor.queue().queuedFrames());
    }
    EXPECT_LE(maxQueued, cap);
    EXPECT_GT(monitor.queue().droppedFrames(), 0);
    // What dropped was the oldest audio: what waits now is recent.
    EXPECT_GE(monitor.queue().frontLeftSample(), int16_t(3000 - cap / 1610 - 2));
}

TEST(AudioMonitor, SchedulesOnlyWholeFramesPresent)
{
    auto log = std::make_shared<FakeOutput::Log>();
    AudioMonitor monitor(kRate, [log] { return std::make_unique<FakeOutput>(log); });
    struct Case {
        const char* name;
        int bytes;
        int64_t frameCount;
        int64_t queued;
    };
    const Case cases[] = {
        {"zero frames", 400, 0, 0},
        {"negative count", 400, -5, 0},
        {"count below bytes", 400, 10, 10},
        {"bytes short of count", 402, 1000, 100},
        {"no bytes", 0, 10, 0},
    };
    for (const Case& c : cases) {
        AudioMonitor fresh(kRate, [log] { return std::make_unique<FakeOutput>(log); });
        fresh.schedule(QByteArray(c.bytes, '\1'), c.frameCount);
        EXPECT_EQ(fresh.queue().queuedFrames(), c.queued) << c.name;
    }
}

TEST(AudioMonitor, StopsOnceAndWhenDropped)
{
    auto log = std::make_shared<FakeOutput::Log>();
    {
        AudioMonitor monitor(kRate, [log] { return std::make_unique<FakeOutput>(log); });
        monitor.stop();
        monitor.stop();
        EXPECT_TRUE(pumpUntil([&] { return log->stops == 1; }, 10000));
        monitor.schedule(packet(100, 1), 100);
        EXPECT_EQ(monitor.queue().queuedFrames(), 0);
    }
    {
        AudioMonitor dropped(kRate, [log] { return std::make_unique<FakeOutput>(log); });
    }
    EXPECT_TRUE(pumpUntil([&] { return log->stops == 2; }, 10000)); // dropped without stop(): still stopped
    pumpFor(20);
    EXPECT_EQ(log->stops, 2);
    EXPECT_EQ(log->starts, 2);
}

TEST(AudioMonitor, DefaultOutputWithoutAudioOrDeviceIsSilentAndQuiet)
{
    // The machine's default output (often none here): starting, scheduling and stopping neither block
    // nor fail, and the queue stays bounded whether or not something plays it.
    AudioMonitor monitor(kRate);
    const int64_t cap = int64_t(kRate) * AudioMonitor::kMaxQueuedMilliseconds / 1000;
    for (int i = 0; i < 200; ++i) {
        monitor.schedule(packet(1600, 1), 1600);
    }
    EXPECT_LE(monitor.queue().queuedFrames(), cap);
    pumpFor(20);
    monitor.stop();
    EXPECT_TRUE(monitor.isStopped());
}

TEST(AudioMonitor, SwitchedOnAgainAfterTheSoundServerFailedTheSoundLayerAsksTheServerAgain)
{
    // A sound server that fails every connection: the first monitor finds none. The sound layer keeps
    // asking, so a monitor switched on once the server is back plays; one that asked once and never again
    // stayed silent for the rest of the session.
    HungService server(HungService::Answer::CloseAtOnce);
    ASSERT_TRUE(server.isListening());
    qputenv("PULSE_SERVER", server.pulseServer());
    {
        AudioMonitor first(kRate);
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.accepted() >= 1; }, 15'000));
        first.stop();
    }
    const int asked = server.accepted();
    AudioMonitor again(kRate);
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.accepted() > asked; }, 30'000));
    again.stop();
}

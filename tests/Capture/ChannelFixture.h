// A capture channel under test: the virtual card's stepped clock as the input, a fake session, a fake
// recorder and picture readers whose results the test hands back when it wants.
#pragma once

#include "Bridge/CardDriver.h"
#include "Capture/CaptureChannel.h"
#include "Capture/ChannelWork.h"
#include "Platform/SerialQueue.h"
#include "Platform/Settings.h"

#include "../../drivers/virtual/VirtualCardControl.h"
#include "CaptureTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <thread>

// The virtual driver's control functions, looked up in the very instance the bridge loaded.
struct VirtualCard {
    decltype(&vcard_reset) reset = nullptr;
    decltype(&vcard_add_device) addDevice = nullptr;
    decltype(&vcard_device_object) deviceObject = nullptr;
    decltype(&vcard_set_stepped) setStepped = nullptr;
    decltype(&vcard_step) step = nullptr;
    decltype(&vcard_roll) roll = nullptr;
    decltype(&vcard_set_signal) setSignal = nullptr;
    decltype(&vcard_fail_step) failStep = nullptr;
    decltype(&vcard_change_format) changeFormat = nullptr;
    decltype(&vcard_input_state) inputState = nullptr;
    decltype(&vcard_set_roll_signals) setRollSignals = nullptr;
    decltype(&vcard_counters) counters = nullptr;

    static const VirtualCard& get()
    {
        static const VirtualCard card = [] {
            VirtualCard c;
            if (!CardDriver::isLoaded()) {
                return c;
            }
            void* h = CardDriver::handle();
            auto look = [h](auto& fn, const char* name) { fn = reinterpret_cast<std::decay_t<decltype(fn)>>(dlsym(h, name)); };
            look(c.reset, "vcard_reset");
            look(c.addDevice, "vcard_add_device");
            look(c.deviceObject, "vcard_device_object");
            look(c.setStepped, "vcard_set_stepped");
            look(c.step, "vcard_step");
            look(c.roll, "vcard_roll");
            look(c.setSignal, "vcard_set_signal");
            look(c.failStep, "vcard_fail_step");
            look(c.changeFormat, "vcard_change_format");
            look(c.inputState, "vcard_input_state");
            look(c.setRollSignals, "vcard_set_roll_signals");
            look(c.counters, "vcard_counters");
            return c;
        }();
        return card;
    }
    bool usable() const { return reset && addDevice && deviceObject && step; }
};

// What the channel asked of its session, in order.
class FakeSession : public QObject, public ChannelSession {
public:
    QString folder;
    int clipNames = 0;
    int playbackClipNames = 0;
    QStringList messages;
    QList<TakeRef> started;
    QList<TakeRef> finished;
    QList<QPair<SlateInfo, TakeRef>> slates;

    QString generateClipName(CaptureChannel& channel, const Timecode&, const std::optional<QString>& fps) override
    {
        ++clipNames;
        lastFps = fps;
        return QStringLiteral("%1_T%2").arg(channel.cameraName()).arg(clipNames);
    }
    QString generatePlaybackClipName(CaptureChannel& channel, const Timecode&,
                                     const std::optional<QString>& fps) override
    {
        ++playbackClipNames;
        lastFps = fps;
        return QStringLiteral("%1_PLAY%2").arg(channel.cameraName()).arg(playbackClipNames);
    }
    QString recordingFolder() override { return folder; }
    std::optional<qint64> availableBytes(const QString&) override { return freeBytes; }
    RecordingCodec recordingCodec() const override { return RecordingCodec::proRes422Proxy; }
    std::optional<TakeIssue> takeIssued(CaptureChannel&) override { return TakeIssue{"key", clipNames, {}}; }
    void takeStarted(const TakeRef& take) override { started.append(take); }
    void takeFinished(const TakeRef& take) override { finished.append(take); }
    void applySlate(const SlateInfo& slate, const TakeRef& take, CaptureChannel&) override
    {
        slates.append({slate, take});
    }
    void setMessage(const QString& message) override { messages.append(message); }
    QObject* sessionObject() override { return this; }
    // The application's store, which the test runner points at a file of its own.
    DeviceSettings deviceSettings(const QString& displayName) override
    {
        return DeviceSettings(Settings::shared(), displayName);
    }

    std::optional<QString> lastFps;
    std::optional<qint64> freeBytes; // none: the disk's space cannot be told
};

// Everything the fake recorders of one channel saw.
struct RecorderLog {
    std::mutex mutex;
    QList<RecorderRequest> requests; // called locked
    QList<int> firstFrameMarkers;    // called locked: per recorder, the marker of its first frame
    QList<int64_t> framesAppended;   // called locked: per recorder
    std::atomic<int> failCreate{0};  // creations still to fail
    QString createError = QStringLiteral("코덱을 열 수 없습니다");
    std::atomic<bool> failFinish{false};
    std::atomic<bool> fileHoldsFrames{false}; // a failed finish left a playable movie
    std::atomic<bool> failWrites{false};      // the writer fails as on a full disk, from the next append
    std::atomic<int> refuseFrames{0};         // the writer refuses this many of the next frames (dropped)
    std::atomic<int64_t> lengthInFile{-1};    // the finished movie's length in frames; -1: not known
    std::atomic<bool> readBack{true};         // the finished file could be read back
    std::atomic<bool> fileDeleted{false};     // the file was deleted while it was written
    QString finishError = QStringLiteral("디스크가 가득 찼습니다");
    std::function<void()> beforeFinishCompletes; // runs on the finishing thread, before the completion
};

class FakeRecorder : public ChannelRecorder {
public:
    FakeRecorder(std::shared_ptr<RecorderLog> log, int slot) : m_log(std::move(log)), m_slot(slot) {}
    void appendVideo(const PixelBufferRef&, MediaTime) override
    {
        // As the movie recorder: a refused frame still counts towards the take's length.
        ++m_frames;
        for (int left = m_log->refuseFrames.load(); left > 0;) {
            if (m_log->refuseFrames.compare_exchange_weak(left, left - 1)) {
                ++m_dropped;
                break;
            }
        }
        std::lock_guard lock(m_log->mutex);
        m_log->framesAppended[m_slot] = m_frames;
    }
    void appendAudio(const QByteArray&, int64_t, MediaTime) override {}
    void finish(Completion completion) override
    {
        const bool fail = m_log->failFinish.load();
        const QString error = m_log->finishError;
        auto log = m_log;
        // As the writer does: the completion comes on a thread of its own.
        std::thread([completion = std::move(completion), fail, error, log] {
            if (log->beforeFinishCompletes) {
                log->beforeFinishCompletes();
            }
            completion(!fail, fail ? std::optional<QString>(error) : std::nullopt);
        }).detach();
    }
    int64_t framesWritten() const override { return m_frames; }
    int64_t droppedFrames() const override { return m_dropped; }
    bool fileHoldsFrames() const override { return m_log->fileHoldsFrames.load(); }
    std::optional<int64_t> lengthInFile() const override
    {
        const int64_t length = m_log->lengthInFile.load();
        return length >= 0 ? std::optional<int64_t>(length) : std::nullopt;
    }
    bool fileReadBack() const override { return m_log->readBack.load(); }
    bool fileDeleted() const override { return m_log->fileDeleted.load(); }
    std::optional<QString> writeFailure() const override
    {
        return m_log->failWrites.load() ? std::optional<QString>(m_log->finishError) : std::nullopt;
    }

private:
    std::shared_ptr<RecorderLog> m_log;
    int m_slot;
    int64_t m_frames = 0;
    int64_t m_dropped = 0;
};

// Scans the test completes by hand.
struct PendingScans {
    std::mutex mutex;
    QList<std::function<void(std::optional<SlateInfo>)>> slates;        // called locked
    QList<std::function<void(std::optional<QString>)>> cameraLetters;   // called locked
    int slateCount()
    {
        std::lock_guard lock(mutex);
        return int(slates.size());
    }
    std::function<void(std::optional<SlateInfo>)> takeSlate(int i)
    {
        std::lock_guard lock(mutex);
        return slates.value(i);
    }
};

class ChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const VirtualCard& card = VirtualCard::get();
        if (!card.usable()) {
            GTEST_SKIP() << "virtual card driver not loadable: " << CardDriver::loadError().toStdString();
        }
        card.reset();
        session.folder = folder.path();
    }
    void TearDown() override
    {
        if (device) {
            device->stop();
        }
        channel.reset();
        device.reset();
        pumpFor(20);
        if (VirtualCard::get().usable()) {
            VirtualCard::get().reset();
        }
    }

    // A unique device name, so tests never read each other's stored settings.
    static QString uniqueName(const char* base)
    {
        static int serial = 0;
        return QStringLiteral("%1 %2 (%3)").arg(base).arg(QCoreApplication::applicationPid()).arg(++serial);
    }

    // Adds a stepped virtual input; extra is more JSON members ("\"hdmi\": false").
    std::shared_ptr<DLInputDevice> addDevice(const QString& name, const QString& extra = {})
    {
        const QString description = QStringLiteral(R"({"name": "%1", "mode": "1080p23.98", "stepped": true%2})")
                                 .arg(name, extra.isEmpty() ? QString() : QStringLiteral(", ") + extra);
        deviceId = VirtualCard::get().addDevice(description.toUtf8().constData());
        EXPECT_GE(deviceId, 0);
        return DLInputDevice::create(static_cast<IDeckLink*>(VirtualCard::get().deviceObject(deviceId)));
    }

    CaptureServices fakeServices()
    {
        CaptureServices services;
        services.makeRecorder = [log = recorders](const RecorderRequest& request,
                                                  QString* error) -> std::unique_ptr<ChannelRecorder> {
            if (log->failCreate > 0) {
                --log->failCreate;
                *error = log->createError;
                return nullptr;
            }
            QFile movie(request.filePath); // as the real recorder: on success the file exists
            movie.open(QIODevice::WriteOnly);
            std::lock_guard lock(log->mutex);
            log->requests.append(request);
            log->framesAppended.append(0);
            return std::make_unique<FakeRecorder>(log, int(log->requests.size()) - 1);
        };
        services.scanSlate = [scans = scans](PixelBufferRef, std::function<void(std::optional<SlateInfo>)> done) {
            std::lock_guard lock(scans->mutex);
            scans->slates.append(std::move(done));
        };
        services.scanCameraLetter = [scans = scans](PixelBufferRef, std::function<void(std::optional<QString>)> done) {
            std::lock_guard lock(scans->mutex);
            scans->cameraLetters.append(std::move(done));
        };
        return services;
    }

    // A started channel on a fresh stepped input.
    void openChannel(const QString& extra = {}, int index = 0)
    {
        device = addDevice(uniqueName("Cam"), extra);
        ASSERT_TRUE(device);
        channel = CaptureChannel::create(device, index, &session, fakeServices());
        channel->startDevice();
        ASSERT_TRUE(device->isRunning()) << channel->statusText().toStdString();
        settle();
    }

    // Waits until the work queue has run everything queued so far and the main thread has taken its
    // posts, pumping the main thread meanwhile (the queue may be waiting for it).
    void settle()
    {
        auto done = std::make_shared<std::atomic<bool>>(false);
        channel->afterPendingWork([done] { *done = true; });
        ASSERT_TRUE(pumpUntil([&] { return done->load(); }, 10000));
        pumpFor(5);
    }

    // Delivers count frames on the capture thread, then settles. The capture thread never waits for the
    // main thread, but the work queue may (the clip-name hop): the main thread keeps pumping meanwhile.
    void step(int count)
    {
        std::atomic<int> delivered{-1};
        std::thread capture([&] { delivered = VirtualCard::get().step(deviceId, count); });
        const bool done = pumpUntil([&] { return delivered.load() >= 0; }, 60000);
        capture.join();
        ASSERT_TRUE(done);
        ASSERT_EQ(delivered.load(), count);
        settle();
    }

    // A camera named name on the application's own recorder, a take started by hand on it, and frames
    // more of it at about the camera's cadence (the recorder drops, and counts, what its encoder cannot
    // take at once).
    void startTakeOnTheMovieRecorder(const char* name, int frames)
    {
        device = addDevice(uniqueName(name));
        channel = CaptureChannel::create(device, 0, &session);
        channel->setTriggerKind(TriggerKind::Manual);
        channel->startDevice();
        ASSERT_TRUE(device->isRunning());
        step(2);
        channel->toggleRecording();
        settle();
        for (int i = 0; i < frames; ++i) {
            step(1);
            pumpFor(40);
        }
        ASSERT_TRUE(channel->isRecording()) << channel->statusText().toStdString();
    }

    // The timecode of the first frame the card delivered since the camera last began to roll (a
    // manual channel ignores the roll: it only marks a frame).
    std::optional<Timecode> rollTimecode() const
    {
        VCardCounters counters{};
        if (!VirtualCard::get().counters || VirtualCard::get().counters(deviceId, &counters) != 0 ||
            counters.rollTimecode[0] < 0) {
            return std::nullopt;
        }
        return Timecode{counters.rollTimecode[0], counters.rollTimecode[1], counters.rollTimecode[2],
                        counters.rollTimecode[3], false};
    }

    int recordersMade()
    {
        std::lock_guard lock(recorders->mutex);
        return int(recorders->requests.size());
    }
    Timecode startTimecode(int recorder)
    {
        std::lock_guard lock(recorders->mutex);
        return recorders->requests.value(recorder).startTimecode;
    }
    int64_t framesAppended(int recorder)
    {
        std::lock_guard lock(recorders->mutex);
        return recorders->framesAppended.value(recorder);
    }

    QTemporaryDir folder;
    FakeSession session;
    std::shared_ptr<RecorderLog> recorders = std::make_shared<RecorderLog>();
    std::shared_ptr<PendingScans> scans = std::make_shared<PendingScans>();
    int deviceId = -1;
    CaptureChannelRef channel;
    std::shared_ptr<DLInputDevice> device; // the channel's input, opened by openChannel
};

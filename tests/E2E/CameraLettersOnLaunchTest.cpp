// The camera letters of a four-input card, read by the real reader as the application launches on a
// fresh settings store, twenty times over: every channel is named by the letter its camera shows, never
// by another one, however busy the machine (the card is stepped and every wait is for a condition).
#include "App/CaptureSession.h"
#include "Capture/CameraIDDetector.h"
#include "Capture/CaptureChannel.h"
#include "Platform/Settings.h"
#include "VirtualCardControl.h"
#include "EventLoop.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>

namespace {

constexpr int kLaunches = 20;
constexpr int kWaitMs = 240000; // generous: recognition on a crowded machine
const char* const kLetters[] = {"A", "B", "C", "D"};

// The camera-letter scans of a session, counted as they start and end.
struct LetterScans {
    std::atomic<int> started{0};
    std::atomic<int> inFlight{0};
    std::atomic<int> read{0}; // scans that reported a letter
};

struct Launch {
    QStringList names;       // each channel's camera name when its window is over, by channel index
    QList<int> scansToTake;  // per channel, the scans until its letter was taken (0: never)
};

// One launch: a session on a store of its own with the card's four cameras (which name no letter, so
// the card gives them A, B, C, D in order). Each camera is stepped a frame at a time, alone, until its
// camera-letter window is over; after each frame the test waits for its scan and the channel's queue.
Launch launchOnce(int launch)
{
    Launch result;
    QTemporaryDir dir;
    EXPECT_TRUE(dir.isValid());
    vcard_reset();
    std::vector<int> ids;
    for (int i = 0; i < 4; ++i) {
        const QString description =
            QStringLiteral(R"({"name": "Quad %1 input %2", "mode": "1080p29.97", "stepped": true})").arg(launch).arg(i + 1);
        ids.push_back(vcard_add_device(description.toUtf8().constData()));
        EXPECT_GE(ids.back(), 0);
    }

    Settings store(dir.filePath("settings.ini"));
    store.setValue(SettingsKey::outputFolder, dir.filePath("Takes"));
    CaptureSession::Environment env;
    env.settings = &store;
    env.clock = [] { return QDateTime::currentDateTime(); };
    env.moviesFolder = dir.filePath("Videos");
    env.moveToTrash = [](const QString&) { return std::optional<QString>(); };
    env.beginSleepActivity = [](const QString&) { return std::make_shared<int>(0); };
    env.playSound = [](RecordSound) {};
    env.availableBytes = [](const QString&) { return std::optional<qint64>(500'000'000'000); };
    auto scans = std::make_shared<LetterScans>();
    env.channelServices.scanCameraLetter = [scans](PixelBufferRef frame, std::function<void(std::optional<QString>)> done) {
        ++scans->started;
        ++scans->inFlight;
        CameraIDDetector().detect(std::move(frame), [scans, done = std::move(done)](std::optional<QString> letter) {
            scans->read += letter.has_value();
            done(std::move(letter));
            --scans->inFlight;
        });
    };
    auto session = std::make_unique<CaptureSession>(env);
    session->startDevices();
    EXPECT_TRUE(pumpUntil([&] { return session->channels().size() == 4; }, kWaitMs));
    if (session->channels().size() != 4) {
        return result;
    }

    auto settle = [&](const std::shared_ptr<CaptureChannel>& channel) {
        // The frame's block (which may start a scan), the scan, the result's block and its post.
        auto ran = [&] {
            auto mark = std::make_shared<std::atomic<bool>>(false);
            channel->afterPendingWork([mark] { *mark = true; });
            return pumpUntil([&] { return mark->load(); }, kWaitMs);
        };
        EXPECT_TRUE(ran());
        EXPECT_TRUE(pumpUntil([&] { return scans->inFlight == 0; }, kWaitMs)) << "a scan did not end";
        EXPECT_TRUE(ran());
    };
    for (int i = 0; i < 4; ++i) {
        std::shared_ptr<CaptureChannel> channel;
        for (const auto& candidate : session->channels()) {
            if (candidate->deviceName().endsWith(QStringLiteral(" input %1").arg(i + 1))) {
                channel = candidate;
            }
        }
        EXPECT_TRUE(channel);
        if (!channel) {
            return result;
        }
        const int before = scans->started;
        int scansToTake = 0;
        // A letter taken names the channel (also one that had that name already).
        QObject::connect(channel.get(), &CaptureChannel::cameraNameChanged, channel.get(), [&] {
            if (scansToTake == 0) {
                scansToTake = scans->started - before;
            }
        });
        // The window: 30 frames that count only while no scan is in flight, which the waits make sure of.
        for (int frame = 0; frame < 40; ++frame) {
            EXPECT_EQ(vcard_step(ids[size_t(i)], 1), 1);
            settle(channel);
        }
        QObject::disconnect(channel.get(), &CaptureChannel::cameraNameChanged, channel.get(), nullptr);
        result.names.append(channel->cameraName());
        result.scansToTake.append(scansToTake);
    }
    session.reset();
    pumpFor(50); // the channels' last posts
    vcard_reset();
    return result;
}

} // namespace

TEST(CameraLettersOnLaunch, EveryCameraOfAFourInputCardIsNamedByItsLetterInEveryLaunch)
{
    int launchesRight = 0;
    int mostScans = 0;
    int totalScans = 0;
    int taken = 0;
    for (int launch = 0; launch < kLaunches; ++launch) {
        const Launch result = launchOnce(launch);
        ASSERT_EQ(result.names.size(), 4) << "launch " << launch;
        const bool right = result.names == QStringList{"A", "B", "C", "D"};
        launchesRight += right;
        EXPECT_TRUE(right) << "launch " << launch << ": " << qPrintable(result.names.join(u' '));
        for (int scans : result.scansToTake) {
            if (scans > 0) {
                ++taken;
                totalScans += scans;
                mostScans = std::max(mostScans, scans);
            }
        }
    }
    // The figures of the run, for whoever reads the log.
    std::printf("camera letters: %d of %d launches named every channel right; a letter was taken after %.1f scans on "
                "average, %d at most\n",
                launchesRight, kLaunches, taken > 0 ? double(totalScans) / taken : 0.0, mostScans);
    EXPECT_EQ(launchesRight, kLaunches);
}

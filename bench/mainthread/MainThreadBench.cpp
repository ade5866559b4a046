// Four virtual cameras shown in the main window and recording at real-time cadence: how much of the wall
// time the main thread spends working (its CPU time), its longest stall (the lateness of a 5 ms heartbeat
// timer), and per camera the frames sent, written (ffprobe) and dropped in the bridge or the recorder.
// Every camera sends a tone whose level jumps every 50 ms, so the tiles' meters never rest (--meters
// still keeps the level steady).
#include "App/CaptureSession.h"
#include "Platform/Settings.h"
#include "Capture/CaptureChannel.h"
#include "Capture/CaptureServices.h"
#include "UI/Multiview/ChannelTile.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Multiview/MultiviewView.h"
#include "UI/Multiview/PreviewLayerView.h"
#include "Platform/PreviewScaler.h"
#include "VirtualCardControl.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <random>
#include <thread>

namespace {

constexpr int kCooldownFrames = 100; // past the 90 frames in which a new signal is not judged
// Both the timer's interval and the amount taken off each gap when lateness is worked out, so the
// two stay in step if it changes.
constexpr int kHeartbeatMs = 5;
constexpr int kCloseTimeoutMs = 120'000;

// Counts only the thread that calls it, and stands still while that thread sleeps or is preempted.
// It must therefore be called on the main thread to measure the main thread, and only the
// difference of two readings means anything.
double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Runs done on the calling thread between rounds of event handling. The condition is tested before
// the clock, so one that already holds returns true at once. The timeout is looked at only between
// rounds, so a slow event handler can stretch the wait beyond it.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Keeps the wait from spinning on a full core while the cameras and recorders need the
        // processor.
        QThread::msleep(2);
    }
    return true;
}

// Runs the event loop (not a pump: the loop must sleep when idle for the busy share to mean anything).
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Has ffprobe count the packets in the file itself. Returns -1 when ffprobe cannot be started,
// takes longer than 60 s or reports no video stream. The count arrives as a JSON string, hence the
// detour through toString.
int64_t framesInMovie(const QString& path)
{
    QProcess process;
    process.start("ffprobe", {"-v", "error", "-count_packets", "-select_streams", "v:0", "-show_entries",
                              "stream=nb_read_packets", "-print_format", "json", path});
    if (!process.waitForFinished(60'000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    const QJsonArray streams = QJsonDocument::fromJson(process.readAllStandardOutput()).object().value("streams").toArray();
    return streams.isEmpty() ? -1 : streams.first().toObject().value("nb_read_packets").toString().toLongLong();
}

// The application's recorder, keeping what it dropped.
class CountingRecorder final : public ChannelRecorder {
public:
    CountingRecorder(std::unique_ptr<ChannelRecorder> inner, std::shared_ptr<std::atomic<int64_t>> dropped)
        : m_inner(std::move(inner)), m_dropped(std::move(dropped))
    {
    }
    void appendVideo(const PixelBufferRef& frame, MediaTime t) override { m_inner->appendVideo(frame, t); }
    void appendAudio(const QByteArray& s, int64_t n, MediaTime t) override { m_inner->appendAudio(s, n, t); }
    // The count is stored before the inner recorder is told to finish, so it is the figure as of
    // this call. Until then the shared counter keeps the -1 it was created with. The counter is
    // shared because the report reads it after the take has closed.
    void finish(Completion completion) override
    {
        *m_dropped = m_inner->droppedFrames();
        m_inner->finish(std::move(completion));
    }
    int64_t framesWritten() const override { return m_inner->framesWritten(); }
    int64_t droppedFrames() const override { return m_inner->droppedFrames(); }

private:
    std::unique_ptr<ChannelRecorder> m_inner;
    std::shared_ptr<std::atomic<int64_t>> m_dropped;
};

} // namespace

// Sets up the cameras and the window, waits until every camera records, measures for the given
// seconds, then stops the takes and compares their files with what the cameras sent. Returns 0
// when all goals are met, 3 when one is missed, 2 for a refused mode and 1 when the cameras do not
// become channels or do not start recording.
int main(int argc, char** argv)
{
    // An OpenMP runtime reads this once when it starts, so it has to be set before anything loads
    // one.
    qputenv("OMP_THREAD_LIMIT", "1");
    // With a display the real window is shown; without one Qt draws offscreen. The platform is
    // chosen when QApplication is built, so this must come first.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription("The main thread while cameras are shown and recorded");
    parser.addHelpOption();
    parser.addOption({"inputs", "Number of cameras, 1 to 4.", "n", "4"});
    parser.addOption({"seconds", "Seconds all cameras record.", "s", "30"});
    parser.addOption({"mode", "Camera mode.", "mode", "1080p29.97"});
    parser.addOption({"meters", "moving: the tone's level jumps every 50 ms; still: it stays at -18 dB.", "kind",
                      "moving"});
    parser.process(app);
    // Any value other than "still" counts as moving.
    const bool metersMove = parser.value("meters") != QLatin1String("still");
    // Text that is not a number reads as 0 and becomes 1; 9 becomes 4.
    const int inputs = std::clamp(parser.value("inputs").toInt(), 1, 4);
    const int seconds = std::max(1, parser.value("seconds").toInt());
    const QByteArray mode = parser.value("mode").toUtf8();

    // What one picture costs the preview threads: a 1080p frame scaled to a quarter of a 1920×1080 window.
    {
        PixelBufferRef frame = PixelBufferRef::makeStandalone(1920, 1080);
        frame->fill(128, 100, 150);
        // The printed figure is the mean of these runs: 45 ms in total gives 1.50 ms a picture. It
        // is taken before the session exists, so no capture or recording competes with it.
        constexpr int kRuns = 30;
        PreviewScaler scaler;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < kRuns; ++i)
            scaler.convert(*frame, QSize(958, 539));
        std::printf("preview scaling: %.2f ms a picture (1920×1080 to 958×539, one thread)\n",
                    double(timer.nsecsElapsed()) / 1e6 / kRuns);
    }

    // Declared before the session and the window, so it is destroyed after them and the folder
    // outlives whatever still writes there.
    QTemporaryDir temporary;
    Settings store(QDir(temporary.path()).filePath("settings.ini"));
    Settings::useFile(QDir(temporary.path()).filePath("device-settings.ini"));
    store.setValue(SettingsKey::outputFolder, QDir(temporary.path()).filePath("Takes"));
    store.setValue(SettingsKey::diskWarning, false);

    // The recorder factory below holds references to this mutex and the map, so both must be
    // declared before the session that uses it.
    std::mutex droppedMutex;
    QHash<QString, std::shared_ptr<std::atomic<int64_t>>> recorderDropped; // by file
    CaptureSession::Environment env;
    env.settings = &store;
    env.moviesFolder = QDir(temporary.path()).filePath("Videos");
    env.beginSleepActivity = [](const QString&) { return std::make_shared<int>(0); };
    env.playSound = [](RecordSound) {};
    env.channelServices.makeRecorder = [&, real = withDefaultServices({}, 0).makeRecorder](
                                           const RecorderRequest& request,
                                           QString* error) -> std::unique_ptr<ChannelRecorder> {
        auto inner = real(request, error);
        // A failed start is passed on unchanged, with the text the real factory left in error.
        if (!inner)
            return nullptr;
        auto dropped = std::make_shared<std::atomic<int64_t>>(-1);
        std::lock_guard lock(droppedMutex);
        // The key is the path at the start of the take; the report looks it up by the take's
        // fileURL, not by its current file.
        recorderDropped.insert(request.filePath, dropped);
        return std::make_unique<CountingRecorder>(std::move(inner), dropped);
    };

    vcard_reset();
    std::vector<int> ids;
    for (int i = 0; i < inputs; ++i) {
        // The tone starts at -18 dB, which is where "--meters still" leaves it.
        const QByteArray description =
            QStringLiteral(R"({"name": "Main %1", "camera": "%2", "mode": "%3", "roll": ["anc"],
                               "tone": {"hz": 1000, "levelDb": -18}})")
                .arg(i + 1)
                .arg(CaptureChannel::defaultCameraName(i))
                .arg(QString::fromUtf8(mode))
                .toUtf8();
        ids.push_back(vcard_add_device(description.constData()));
        if (ids.back() < 0) {
            std::fprintf(stderr, "the virtual card refused mode %s\n", mode.constData());
            return 2;
        }
    }

    auto session = std::make_unique<CaptureSession>(env);
    // Refers to the session, so it is declared after it and destroyed before it.
    MainWindow window(*session);
    window.resize(1920, 1080);
    window.show(); // starts the devices
    if (!pumpUntil([&] { return session->channels().size() == qsizetype(inputs); }, 10'000)) {
        std::fprintf(stderr, "only %d of %d cameras became channels\n", int(session->channels().size()), inputs);
        return 1;
    }
    VCardCounters first{};
    // The cameras were added together, so the first one serves as the clock for all. At 29.97
    // frames a second, 100 frames take about 3.3 s.
    pumpUntil([&] { vcard_counters(ids[0], &first); return first.framesSent >= uint64_t(kCooldownFrames); }, 30'000);

    std::vector<VCardCounters> before(static_cast<size_t>(inputs));
    for (int i = 0; i < inputs; ++i) {
        // Read before the camera rolls, so that its first rolling frame is part of the difference
        // taken at the end.
        vcard_counters(ids[size_t(i)], &before[size_t(i)]);
        vcard_roll(ids[size_t(i)], 1);
    }
    // The measurement starts only once every take is open, which keeps the cost of opening them
    // out of the busy share.
    if (!pumpUntil([&] { return session->recordingCount() == inputs; }, 30'000)) {
        std::fprintf(stderr, "only %d of %d cameras record\n", session->recordingCount(), inputs);
        return 1;
    }
    // The tone's level jumps on a thread of its own, so the main thread pays only for showing it.
    std::atomic<bool> swinging = metersMove;
    // From here to the join there must be no early return: destroying a thread that is still
    // joinable ends the process. With still meters the loop exits at once.
    std::thread swing([&] {
        // The fixed seed gives each run the same sequence of levels.
        std::mt19937 random(7);
        std::uniform_real_distribution<double> levelDb(-50.0, -1.0);
        while (swinging) {
            for (int id : ids)
                vcard_set_tone(id, 1000, levelDb(random));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    // Read with the takes already open, whereas the sent count begins at the roll. Frames the
    // bridge drops in between show up under missing but not under bridge.
    QHash<int, int64_t> bridgeBefore;
    for (const auto& channel : session->channels())
        bridgeBefore[channel->index] = session->inputDroppedFrames(channel->id);

    // The measure: the main thread's CPU time over the wall time, and a heartbeat's worst lateness.
    QElapsedTimer beat;
    qint64 lastBeat = 0, worstLateness = 0, beats = 0;
    // The main thread's own CPU time between two beats: a long gap with little CPU was the machine
    // running other work (preemption), not the main thread being busy.
    double lastBeatCpu = threadCpuSeconds(), worstBusyStretch = 0;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = beat.nsecsElapsed();
        // A gap of 32 ms between beats is 27 ms late. Timeouts missed during a stall are not made
        // up afterwards, so a long stall shows as one large gap and a lower number of beats.
        worstLateness = std::max(worstLateness, now - lastBeat - qint64(kHeartbeatMs) * 1'000'000);
        lastBeat = now;
        const double cpu = threadCpuSeconds();
        // This maximum is kept apart from the lateness, so the two may come from different gaps.
        worstBusyStretch = std::max(worstBusyStretch, cpu - lastBeatCpu);
        lastBeatCpu = cpu;
        ++beats;
    });
    // Pictures painted by every tile of the multiview.
    const auto imagesShown = [&window] {
        // The tiles count from their creation, so only the difference of two sums is used.
        qint64 painted = 0;
        for (ChannelTile* tile : window.cameraArea()->tiles())
            painted += tile->picture()->framesPainted();
        return painted;
    };
    const qint64 shownBefore = imagesShown();
    const double cpuStart = threadCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    beat.start();
    // Read again here so that the first stretch does not include the set-up since the earlier
    // reading.
    lastBeatCpu = threadCpuSeconds();
    heartbeat.start(kHeartbeatMs);
    runFor(seconds * 1000);
    // The time that really passed is used, as the loop may end later than asked.
    const double wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    heartbeat.stop();
    const double cpuSeconds = threadCpuSeconds() - cpuStart;
    const qint64 shown = imagesShown() - shownBefore;
    swinging = false;
    swing.join();

    for (int id : ids)
        vcard_roll(id, 0);
    QHash<int, int64_t> bridgeDropped;
    for (const auto& channel : session->channels())
        bridgeDropped[channel->index] = session->inputDroppedFrames(channel->id) - bridgeBefore[channel->index];
    // The files and the recorders' counts are complete only once the takes have finished. After
    // the timeout the report is still printed, with a note in its first line.
    const bool closed = pumpUntil([&] { return session->recordingCount() == 0; }, kCloseTimeoutMs);

    const double busy = cpuSeconds / wallSeconds;
    // Adding the interval back turns lateness into the whole gap: 27 ms late is a 32 ms stall. The
    // result is therefore never below 5 ms.
    const double stallMs = double(worstLateness) / 1e6 + kHeartbeatMs;
    std::printf("mainthread_bench: %d × %s shown and recording for %.1f s (%s), meters %s%s\n", inputs,
                mode.constData(), wallSeconds, qPrintable(QGuiApplication::platformName()),
                metersMove ? "moving" : "still", closed ? "" : " — TAKES STILL OPEN");
    std::printf("main thread busy %.1f %% (goal < 25 %%), longest stall %.1f ms (goal <= 50 ms), of which its own "
                "work at most %.1f ms; %lld heartbeats of %.0f, %.1f pictures shown a second\n",
                busy * 100, stallMs, worstBusyStretch * 1000, (long long)beats, wallSeconds * 1000 / kHeartbeatMs,
                double(shown) / wallSeconds);
    std::printf("%-8s %8s %8s %8s %9s %8s\n", "camera", "sent", "written", "bridge", "recorder", "missing");
    int64_t missingTotal = 0;
    for (const auto& channel : session->channels()) {
        // The index also picks the virtual device, which relies on channels being numbered in the
        // order the devices were added.
        const int i = channel->index;
        VCardCounters after{};
        vcard_counters(ids[size_t(i)], &after);
        const int64_t sent = int64_t(after.framesSentRolling - before[size_t(i)].framesSentRolling);
        QString file;
        int64_t recorder = -1;
        for (const auto& group : session->takeGroups()) {
            for (const auto& take : group->takes()) {
                // Takes are matched by camera name, and the last match wins; each camera is rolled
                // once in this run.
                if (take->cameraName != channel->cameraName())
                    continue;
                file = take->currentFileURL();
                std::lock_guard lock(droppedMutex);
                // An unknown path yields a null pointer, and the column then shows -1.
                if (const auto dropped = recorderDropped.value(take->fileURL))
                    recorder = dropped->load();
            }
        }
        const int64_t written = file.isEmpty() ? -1 : framesInMovie(file);
        // Clamped for each camera, so a surplus in one cannot hide a loss in another. A movie that
        // could not be counted has written at -1, so 900 frames sent add 901 and the run misses
        // its goal.
        missingTotal += std::max<int64_t>(0, sent - written);
        std::printf("%-8s %8lld %8lld %8lld %9lld %8lld\n", qPrintable(channel->cameraName()), (long long)sent,
                    (long long)written, (long long)bridgeDropped[i], (long long)recorder, (long long)(sent - written));
    }
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) > 0)
        std::printf("machine load average %.1f %.1f %.1f on %d cores\n", load[0], load[1], load[2],
                    QThread::idealThreadCount());
    return busy < 0.25 && stallMs <= 50 && missingTotal == 0 ? 0 : 3;
}

// Camera tiles live: N virtual 1080p cameras at real-time cadence shown in the multiview of a window, all
// recording by their flag. Prints per tile the frames painted per second and the capture-to-paint latency,
// the main thread's busy share (CPU time and time awake) and what each recording wrote and dropped.
// With --ticks it records one camera and says when the record button's running time changed against the
// take's whole seconds.
// With --shots DIR it instead sets up the states a person should look at and saves one picture of each;
// --keys and --drag wait for real key presses and a real drag (xdotool under Xvfb) and say what they did.
#include "EventLoop.h"
#include "App/CaptureSession.h"
#include "Platform/Settings.h"
#include "Capture/CaptureChannel.h"
#include "Capture/CaptureServices.h"
#include "UI/Multiview/ChannelTile.h"
#include "UI/Multiview/MultiviewView.h"
#include "UI/Multiview/NamingRecButton.h"
#include "UI/Multiview/PreviewLayerView.h"
#include "UI/Multiview/TileStrip.h"
#include "UI/Multiview/WaitingView.h"
#include "VirtualCardControl.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

// The condition is never true, so pumpUntil ends only by its timeout. Events keep being handled
// meanwhile, which a plain sleep would not allow.
void pumpFor(int ms)
{
    pumpUntil([] { return false; }, ms);
}

// Counts only the thread that calls it, and one reading means nothing alone: runBench takes one
// before and one after the measurement on the main thread and uses the difference.
double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The calling thread's time awake: on a core, or ready and waiting for one (the kernel's scheduler
// statistics); everything else it spent asleep in the event loop's wait.
double threadAwakeSeconds()
{
    // thread-self resolves to the thread that opens the file, so this too must be called on the
    // thread being measured.
    QFile stats(QStringLiteral("/proc/thread-self/schedstat"));
    if (!stats.open(QIODevice::ReadOnly)) {
        // Without scheduler statistics both readings are 0, and the awake share is printed as
        // 0.0%.
        return 0;
    }
    const QList<QByteArray> fields = stats.readAll().simplified().split(' ');
    // The first field is the time on a core, the second the time spent ready and waiting for one,
    // both in nanoseconds. 2000000000 and 500000000 give 2.5 s awake.
    return fields.size() < 2 ? 0 : double(fields[0].toLongLong() + fields[1].toLongLong()) / 1e9;
}

// Has ffprobe count the packets of the first video stream, which reads the file through instead of
// relying on a frame count in its header. Returns -1 when ffprobe does not finish within 60 s or
// reports no video stream. It blocks the calling thread, so it belongs after the measurement.
int64_t framesInMovie(const QString& path)
{
    QProcess process;
    process.start("ffprobe", {"-v", "error", "-count_packets", "-select_streams", "v:0", "-show_entries",
                              "stream=nb_read_packets", "-print_format", "json", path});
    if (!process.waitForFinished(60000)) {
        // A QProcess should not be destroyed while its program still runs, so the killed process
        // is waited for before returning.
        process.kill();
        process.waitForFinished();
        return -1;
    }
    const QJsonArray streams = QJsonDocument::fromJson(process.readAllStandardOutput()).object().value("streams").toArray();
    // ffprobe writes nb_read_packets as a JSON string, not a number, hence toString before the
    // conversion.
    return streams.isEmpty() ? -1 : streams.first().toObject().value("nb_read_packets").toString().toLongLong();
}

// A recorder that writes nothing, for pictures only.
class NullRecorder final : public ChannelRecorder {
public:
    // Counted although nothing is stored, so that framesWritten grows as it would during a real
    // take.
    void appendVideo(const PixelBufferRef&, MediaTime) override { ++m_frames; }
    void appendAudio(const QByteArray&, int64_t, MediaTime) override {}
    // Reports success at once, inside the call, so stopping a take never waits for a file to be
    // closed.
    void finish(Completion completion) override { completion(true, std::nullopt); }
    int64_t framesWritten() const override { return m_frames; }
    int64_t droppedFrames() const override { return 0; }

private:
    int64_t m_frames = 0;
};

// Members are destroyed in reverse order: the session goes before the settings store it holds a
// plain pointer to, and the temporary folder goes last. Keep dir and store above session.
struct Rig {
    QTemporaryDir dir;
    std::unique_ptr<Settings> store;
    std::unique_ptr<CaptureSession> session;
    std::vector<int> ids;
    std::atomic<bool> slateReads{false};
};

// A session with count live cameras; realRecorder: the application's movie recorder, else one that writes
// nothing. The readers never read anything except a slate while slateReads is on.
std::unique_ptr<Rig> makeRig(int count, bool realRecorder, const char* mode = "1080p29.97")
{
    // On the heap so that its address stays the same when the rig is handed to the caller; the
    // slate callback below keeps a plain pointer to it.
    auto rig = std::make_unique<Rig>();
    vcard_reset();
    rig->store = std::make_unique<Settings>(rig->dir.filePath("settings.ini"));
    // Device settings go to a second file in the temporary folder, so a run neither reads nor
    // changes those of the user.
    Settings::useFile(rig->dir.filePath("device-settings.ini"));
    rig->store->setValue(SettingsKey::outputFolder, rig->dir.filePath("Takes"));
    rig->store->setValue(SettingsKey::diskWarning, false);
    CaptureSession::Environment env;
    env.settings = rig->store.get();
    env.moviesFolder = rig->dir.filePath("Videos");
    // The session gets a dummy token to hold, so no sleep activity of the system is started.
    env.beginSleepActivity = [](const QString&) { return std::make_shared<int>(0); };
    env.playSound = [](RecordSound) {};
    // With realRecorder the factory is left as the environment sets it up by default.
    if (!realRecorder) {
        env.channelServices.makeRecorder = [](const RecorderRequest&, QString*) -> std::unique_ptr<ChannelRecorder> {
            return std::make_unique<NullRecorder>();
        };
    }
    Rig* r = rig.get();
    env.channelServices.scanSlate = [r](PixelBufferRef, std::function<void(std::optional<SlateInfo>)> done) {
        // The flag is read when the scan is asked for, not when the thread runs. The detached
        // thread therefore holds only a copy and never touches the rig, which may be gone by then.
        const bool read = r->slateReads;
        // The answer comes from another thread, after this call may have returned, so done must
        // cope with being called off the main thread.
        std::thread([done, read] {
            done(read ? std::optional<SlateInfo>(SlateInfo{QString("12A"), QString("3"), QString("B"), std::nullopt})
                      : std::nullopt);
        }).detach();
    };
    env.channelServices.scanCameraLetter = [](PixelBufferRef, std::function<void(std::optional<QString>)> done) {
        std::thread([done] { done(std::nullopt); }).detach();
    };
    for (int i = 0; i < count; ++i) {
        // Each arg call fills the lowest numbered marker left, so the calls must stay in the order
        // %1 to %6. The J delimiter is needed because the text itself contains a bracket followed
        // by a quote. Camera i = 1 becomes "DeckLink Quad HDMI (2)" with hdmi false, a 550 Hz tone
        // at -12 dB and timecode from 11:00:00:00.
        const QByteArray description =
            QString::fromUtf8(R"J({"name": "DeckLink Quad HDMI (%1)", "mode": "%2", "roll": ["anc"], "sdi": true, "hdmi": %3,
                "tone": {"hz": %4, "levelDb": %5}, "timecode": {"run": "free", "start": "%6:00:00:00"}})J")
                .arg(i + 1)
                .arg(mode)
                .arg(i % 2 == 0 ? "true" : "false")
                .arg(440 + 110 * i)
                .arg(-4 - 8 * i)
                .arg(10 + i)
                .toUtf8();
        rig->ids.push_back(vcard_add_device(description.constData()));
    }
    rig->session = std::make_unique<CaptureSession>(env);
    rig->session->startDevices();
    // The channels appear while events are handled, so the callers, which look them up by index,
    // need this wait first.
    pumpUntil([&] { return rig->session->channels().size() == qsizetype(count); }, 10000);
    return rig;
}

// Goes by the channel's own index, not its place in the list, and returns null when no channel has
// it. Callers use the same i for rig.ids, so index i must be the i-th device added.
std::shared_ptr<CaptureChannel> channelAt(Rig& rig, int i)
{
    for (const auto& c : rig.session->channels()) {
        if (c->index == i) {
            return c;
        }
    }
    return nullptr;
}

// Warms up, starts the takes, measures for the given seconds, prints the tile figures, then stops
// the takes and compares the movies with what the cameras sent. The result is 0 when every
// recording had closed within the time allowed, else 1; slow tiles or missing frames do not change
// it.
int runBench(int seconds, int inputs, QSize windowSize, bool recording)
{
    auto rig = makeRig(inputs, true);
    CaptureSession& session = *rig->session;
    QWidget window;
    window.setWindowTitle("Takekeeper tiles bench");
    window.resize(windowSize);
    auto* multiview = new MultiviewView(session, &window);
    multiview->setGeometry(0, 0, windowSize.width(), windowSize.height());
    window.show();

    // Every camera past its trigger's cool-down and with a signal.
    pumpUntil([&] {
        VCardCounters c{};
        vcard_counters(rig->ids[0], &c);
        // Only the first camera is asked. 100 frames at 29.97 per second take about 3.3 s.
        return c.framesSent >= 100;
    }, 30000);
    std::vector<VCardCounters> before(static_cast<size_t>(inputs));
    for (int i = 0; i < inputs && recording; ++i) {
        // Read before the flag goes on, so that the difference taken at the end covers only the
        // frames sent during this take.
        vcard_counters(rig->ids[size_t(i)], &before[size_t(i)]);
        vcard_roll(rig->ids[size_t(i)], 1);
    }
    // When not recording the expected count is 0, which already holds, so the wait ends at once.
    pumpUntil([&] { return session.recordingCount() == (recording ? inputs : 0); }, 10000);
    pumpFor(1000); // settle

    const QList<ChannelTile*> tiles = multiview->tiles();
    std::vector<qint64> paintedBefore;
    std::vector<std::vector<double>> latencies(static_cast<size_t>(tiles.size()));
    for (int t = 0; t < tiles.size(); ++t) {
        // The painted counter has been running since the window was shown; the rate needs its
        // value at the start of the measurement.
        paintedBefore.push_back(tiles[t]->picture()->framesPainted());
        QObject::connect(tiles[t]->picture(), &PreviewLayerView::framePainted, [&latencies, t](qint64 capturedAtNs) {
            // capturedAtNs has to come from the same steady clock in nanoseconds. A difference of
            // 25000000 is stored as 25 ms.
            const int64_t now = Clock::now().time_since_epoch().count();
            latencies[size_t(t)].push_back(double(now - capturedAtNs) / 1e6);
        });
    }
    // The readings are nested: awake, CPU, wall at the start and wall, CPU, awake at the end. The
    // cost of reading the scheduler file thus stays outside the CPU and wall intervals.
    const double awakeStart = threadAwakeSeconds();
    const double cpuStart = threadCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    // The main thread runs its event loop as the application does (no polling of ours in between).
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    const double wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    const double cpuMain = threadCpuSeconds() - cpuStart;
    const double awakeSeconds = threadAwakeSeconds() - awakeStart;

    std::printf("tiles_bench: %d × 1080p29.97 tiles in a %d×%d window, %.1f s, %s\n", inputs, windowSize.width(),
                windowSize.height(), wallSeconds, recording ? "recording" : "not recording");
    std::printf("%-6s %10s %12s %12s %12s %10s\n", "tile", "size", "painted/s", "latency p50", "latency p95", "max");
    for (int t = 0; t < tiles.size(); ++t) {
        std::vector<double>& l = latencies[size_t(t)];
        std::sort(l.begin(), l.end());
        // Picks an element of the sorted list without interpolating, and caps the index at the
        // last one. With 10 values p50 takes index 5, and p95 takes index 9 from 9.5. A tile that
        // painted nothing shows -1.
        auto pct = [&](double p) { return l.empty() ? -1.0 : l[size_t(std::min<double>(double(l.size() - 1), p * double(l.size())))]; };
        const double fps = double(tiles[t]->picture()->framesPainted() - paintedBefore[size_t(t)]) / wallSeconds;
        std::printf("%-6d %5d×%-4d %12.3f %10.1fms %10.1fms %8.1fms\n", t + 1, tiles[t]->picture()->width(),
                    tiles[t]->picture()->height(), fps, pct(0.5), pct(0.95), l.empty() ? -1 : l.back());
    }
    qint64 painted = 0;
    for (int t = 0; t < tiles.size(); ++t) {
        painted += tiles[t]->picture()->framesPainted() - paintedBefore[size_t(t)];
    }
    // The last figure scales the cost per frame to a fixed load of 4 × 14.985 = 59.94 frames a
    // second, so that runs with other camera counts can be compared. 2 ms per frame gives about
    // 12.0%. With nothing painted both figures are 0 instead of a division by zero.
    std::printf("main thread: %.1f%% CPU, %.1f%% awake; %.2f ms CPU per frame painted (%.1f%% at 4 × 14.985 frames/s)\n",
                100 * cpuMain / wallSeconds, 100 * awakeSeconds / wallSeconds,
                painted ? 1000 * cpuMain / double(painted) : 0.0,
                painted ? 100 * (cpuMain / double(painted)) * 4 * 14.985 : 0.0);

    for (int id : rig->ids) {
        vcard_roll(id, 0);
    }
    // The movies must be closed before ffprobe counts them, and the flag counters are compared
    // only after the takes have ended. This wait also decides the exit code.
    const bool closed = pumpUntil([&] { return session.recordingCount() == 0; }, 120000);
    std::printf("%-8s %8s %8s %8s\n", "camera", "sent", "written", "missing");
    for (int i = 0; i < inputs && recording; ++i) {
        VCardCounters after{};
        vcard_counters(rig->ids[size_t(i)], &after);
        const int64_t sent = int64_t(after.framesSentRolling - before[size_t(i)].framesSentRolling);
        const auto channel = channelAt(*rig, i);
        QString file;
        // Takes are matched to cameras by name, and if several match the last one found is used.
        for (const auto& group : session.takeGroups()) {
            for (const auto& take : group->takes()) {
                if (take->cameraName == channel->cameraName()) {
                    file = take->currentFileURL();
                }
            }
        }
        // -1 stands for no take found or no count from ffprobe. The missing column is then one
        // more than sent, so read it only when written is not negative.
        const int64_t written = file.isEmpty() ? -1 : framesInMovie(file);
        std::printf("%-8s %8lld %8lld %8lld\n", qPrintable(channel->cameraName()), (long long)sent, (long long)written,
                    (long long)(sent - written));
    }
    window.close();
    rig->session.reset();
    pumpFor(300);
    vcard_reset();
    return closed ? 0 : 1;
}

void save(QWidget& window, const QString& dir, const QString& name)
{
    // Gives pending layout and painting time to finish, so that the picture shows the state just
    // set up.
    pumpFor(400);
    const QString path = QDir(dir).filePath(name + ".png");
    window.grab().save(path);
    std::printf("%s\n", qPrintable(path));
}

// Records on channel i by hand until it publishes its take.
void record(Rig& rig, int i)
{
    auto channel = channelAt(rig, i);
    // Recording is started only once there is a signal. toggleRecording flips the state, so the
    // channel must not be recording when this is called.
    pumpUntil([&] { return channel->hasSignal(); }, 10000);
    channel->toggleRecording();
    pumpUntil([&] { return channel->isRecording(); }, 10000);
}

// Channel i records until the slate reader has read a slate, then stops: the slate badge stays.
void readSlate(Rig& rig, int i)
{
    auto channel = channelAt(rig, i);
    // Switched on before the take starts, so that scans asked for during it find a slate: scene
    // 12A, 3, B.
    rig.slateReads = true;
    record(rig, i);
    pumpUntil([&] { return channel->latestSlate().has_value(); }, 10000);
    channel->toggleRecording();
    pumpUntil([&] { return !channel->isRecording(); }, 10000);
    // Off again, so that the takes recorded afterwards for the same picture read no new slate.
    rig.slateReads = false;
}

struct Shot {
    QString name;
    int cameras;
    QSize size;
    bool withSlate; // channel 2 (or 0 for one camera) has read a slate
    int focused;    // index of the focused channel, -1 for none
};

// Builds a fresh rig and window for every picture, so no state carries over from one to the next.
// Channel 0 is recording in each of them.
void runShots(const QString& dir)
{
    QDir().mkpath(dir);
    const Shot shots[] = {
        {"tiles-1", 1, {1280, 720}, true, -1},       {"tiles-2", 2, {1280, 720}, false, -1},
        {"tiles-4", 4, {1920, 1080}, true, -1},      {"multiview-900-1", 1, {900, 560}, false, -1},
        {"multiview-900-3", 3, {900, 560}, true, -1}, {"multiview-900-4-focused", 4, {900, 560}, true, 0},
        {"multiview-1920-3", 3, {1920, 1080}, true, -1}, {"multiview-1920-4", 4, {1920, 1080}, true, -1},
        {"multiview-1920-4-focused", 4, {1920, 1080}, true, 0},
    };
    for (const Shot& shot : shots) {
        auto rig = makeRig(shot.cameras, false);
        if (shot.cameras >= 2) {
            // Signal is cut before the window is shown. Index 1 can therefore neither record nor
            // read a slate in any picture.
            vcard_set_signal(rig->ids[1], 0); // the second camera without signal
        }
        QWidget window;
        window.resize(shot.size);
        auto* multiview = new MultiviewView(*rig->session, &window);
        multiview->setGeometry(QRect(QPoint(), shot.size));
        window.show();
        if (shot.withSlate) {
            // Index 2 when there is one, since 1 has no signal and 0 is the camera shown
            // recording.
            readSlate(*rig, shot.cameras >= 3 ? 2 : 0);
        }
        // Has to follow readSlate: with a single camera both use channel 0, which must have
        // stopped before it is toggled again.
        record(*rig, 0);
        channelAt(*rig, 0)->setStatusText(QStringLiteral("ANC 플래그 대기"));
        if (shot.focused >= 0) {
            rig->session->setFocusedChannelID(channelAt(*rig, shot.focused)->id);
        }
        pumpFor(2500); // a running time past 00:01
        save(window, dir, shot.name);
        window.close();
        rig->session.reset();
        pumpFor(200);
    }

    // The waiting screen: no device, with and without the driver.
    for (bool driver : {true, false}) {
        // No device is added after the reset, so the session finds none and has a message for the
        // waiting screen.
        vcard_reset();
        Settings store(QDir(dir).filePath("waiting.ini"));
        CaptureSession::Environment env;
        env.settings = &store;
        env.moviesFolder = QDir(dir).filePath("Videos");
        CaptureSession session(env);
        session.startDevices();
        // The view is given the message and diagnostics once, below, so the check must be finished
        // by then.
        pumpUntil([&] { return session.diagnostics().checked; }, 5000);
        QWidget window;
        window.resize(1280, 720);
        // The driver's presence is passed in as a function, so both screens can be shown whatever
        // is installed on the machine.
        auto* waiting = new WaitingView(&window, [driver] { return driver; });
        waiting->setGeometry(window.rect());
        waiting->setState(session.message(), session.diagnostics());
        window.show();
        save(window, dir, driver ? "waiting-driver" : "waiting-no-driver");
        // The second picture shows the same screen after its report has been copied.
        waiting->copyReport();
        save(window, dir, driver ? "waiting-driver-copied" : "waiting-no-driver-copied");
    }
    vcard_reset();
}

// The key map with real key presses: two cameras named scene 12, cut 004, in a window titled "Takekeeper
// keys". Waits until a tile is focused and its cut has been stepped, records one take on that camera and
// prints its clip name.
int runKeys(int timeoutSeconds)
{
    // Nothing is written to disk as a movie: only the take's name matters here.
    auto rig = makeRig(2, false);
    CaptureSession& session = *rig->session;
    for (const auto& channel : session.channels()) {
        channel->setScene("12");
        channel->setCut("004");
    }
    QWidget window;
    window.setWindowTitle("Takekeeper keys");
    window.resize(1280, 720);
    auto* multiview = new MultiviewView(session, &window);
    multiview->setGeometry(0, 0, 1280, 720);
    window.show();
    std::printf("ready\n");
    // Output to a pipe is buffered, so without the flush a script waiting for "ready" before it
    // sends keys would not see it in time.
    std::fflush(stdout);
    std::shared_ptr<CaptureChannel> focused;
    const bool stepped = pumpUntil([&] {
        // Looked up again on each check because the focus may move while waiting. The result stays
        // in the outer variable, so after the wait it is the channel whose cut was changed.
        focused = session.focusedChannelID() ? session.channel(*session.focusedChannelID()) : nullptr;
        return focused && focused->cut() != "004";
    }, timeoutSeconds * 1000);
    if (!stepped) {
        std::printf("no tile focused and stepped within %d s\n", timeoutSeconds);
        return 1;
    }
    // Position on screen, counted from 1: the display order can differ from the order of the
    // devices.
    const int position = int(session.displayOrder().indexOf(focused->id)) + 1;
    std::printf("focused tile %d (%s), cut %s; quick naming asked for: %s\n", position,
                qPrintable(focused->deviceName()), qPrintable(focused->cut()),
                session.showQuickNaming() ? "yes" : "no");
    pumpUntil([&] { return focused->hasSignal(); }, 10000);
    focused->toggleRecording();
    // The name is waited for while the take is still running, and printed before it is stopped.
    pumpUntil([&] { return focused->currentClipName().has_value(); }, 10000);
    std::printf("clip: %s\n", qPrintable(focused->currentClipName().value_or("(none)")));
    focused->toggleRecording();
    pumpUntil([&] { return !focused->isRecording(); }, 10000);
    return 0;
}

// Drag and drop with the real pointer: four cameras in a window titled "Takekeeper drag"; prints where the
// first tile's strip handle and the third tile's picture are on screen, then waits for the order to change.
int runDrag(int timeoutSeconds)
{
    auto rig = makeRig(4, false);
    CaptureSession& session = *rig->session;
    QWidget window;
    window.setWindowTitle("Takekeeper drag");
    window.resize(1280, 720);
    window.move(0, 0);
    auto* multiview = new MultiviewView(session, &window);
    multiview->setGeometry(0, 0, 1280, 720);
    window.show();
    // The window must be laid out and placed before the positions below are mapped to the screen.
    pumpFor(500);
    const QList<QUuid> before = session.displayOrder();
    ChannelTile* first = multiview->tiles()[0];
    ChannelTile* third = multiview->tiles()[2];
    QWidget* handle = first->strip()->leftTab();
    // Aims 10 pixels inside the right end of the tab, at half its height.
    const QPoint from = handle->mapToGlobal(QPoint(handle->width() - 10, handle->height() / 2));
    const QPoint to = third->mapToGlobal(third->rect().center());
    std::printf("from %d %d to %d %d\n", from.x(), from.y(), to.x(), to.y());
    std::fflush(stdout);
    // Ends at the first change of order of any kind; the check below tells whether it was the
    // expected exchange.
    const bool swapped = pumpUntil([&] { return session.displayOrder() != before; }, timeoutSeconds * 1000);
    // A, B, C, D has to become C, B, A, D: the first and third places are compared with the order
    // before the drag.
    std::printf(swapped && session.displayOrder()[0] == before[2] && session.displayOrder()[2] == before[0]
                    ? "swapped tiles 1 and 3\n"
                    : "order unchanged\n");
    return swapped ? 0 : 1;
}

// Watches a record button paint: the moment each new running time is first drawn.
class TickWatch : public QObject {
public:
    // The start must be that of the take the button is showing, since all errors are counted from
    // it. The button is not owned and must outlive the watch or have the filter removed first.
    TickWatch(NamingRecButton* button, QDateTime start) : m_button(button), m_start(std::move(start)) {}
    std::vector<double> errorsMs; // drawn at minus the whole second it shows

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_button && event->type() == QEvent::Paint) {
            const QDateTime now = QDateTime::currentDateTime();
            const QString label = m_button->label();
            // The button may repaint with the same text; only the first paint of each text is
            // timed.
            if (label != m_last) {
                m_last = label;
                const QStringList parts = label.split(':');
                qint64 seconds = 0;
                for (const QString& part : parts) {
                    // Folds the parts in base 60, so hours are optional: 01:02:03 goes 1, 62,
                    // 3723. A part that is not a number counts as 0.
                    seconds = seconds * 60 + part.toLongLong();
                }
                // Skips 00:00 and texts that hold no time.
                if (seconds > 0) {
                    // A paint 5030 ms after the start that shows 00:05 gives 30; one at 4990 ms
                    // gives -10, which is early.
                    errorsMs.push_back(double(m_start.msecsTo(now) - seconds * 1000));
                }
            }
        }
        // The event is only observed; returning true would keep the button from painting.
        return false;
    }

private:
    NamingRecButton* m_button;
    QDateTime m_start;
    QString m_last;
};

// One camera records for seconds; prints how late each new running time was drawn after its whole second.
int runTicks(int seconds)
{
    auto rig = makeRig(1, false);
    QWidget window;
    window.resize(1280, 720);
    auto* multiview = new MultiviewView(*rig->session, &window);
    multiview->setGeometry(0, 0, 1280, 720);
    window.show();
    record(*rig, 0);
    auto channel = channelAt(*rig, 0);
    NamingRecButton* button = multiview->tiles()[0]->recordButton();
    // The start time is set only while recording, so record has to come before this.
    TickWatch watch(button, *channel->recordingStartedAt());
    button->installEventFilter(&watch);
    // The extra half second leaves room for the last whole second to be drawn.
    pumpFor(seconds * 1000 + 500);
    // Removed before the take is stopped, so that a change of the button's text on stopping is not
    // timed.
    button->removeEventFilter(&watch);
    channel->toggleRecording();
    pumpUntil([&] { return !channel->isRecording(); }, 10000);
    std::vector<double> e = watch.errorsMs;
    if (e.empty()) {
        std::printf("no running time drawn\n");
        return 1;
    }
    std::sort(e.begin(), e.end());
    // Indexes into the sorted list: with 20 values the median is element 10 and the 95th
    // percentile element 19. Negative values are counted as early.
    std::printf("record button, %d s take: %zu new running times drawn; after their whole second: min %.0f ms, "
                "median %.0f ms, 95th percentile %.0f ms, max %.0f ms; %zu early\n",
                seconds, e.size(), e.front(), e[e.size() / 2], e[std::min(e.size() - 1, e.size() * 95 / 100)], e.back(),
                size_t(std::count_if(e.begin(), e.end(), [](double v) { return v < 0; })));
    window.close();
    rig->session.reset();
    pumpFor(200);
    vcard_reset();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("OMP_THREAD_LIMIT", "1");
    QApplication app(argc, argv);
    QFont font = QApplication::font();
    // The status text in the pictures is Korean, and this font has the Hangul glyphs for it.
    font.setFamilies({"NanumGothic"});
    QApplication::setFont(font);

    QCommandLineParser parser;
    parser.setApplicationDescription("Camera tiles live in the multiview");
    parser.addHelpOption();
    parser.addOption({"inputs", "Number of cameras, 1 to 4.", "n", "4"});
    parser.addOption({"seconds", "Seconds measured while recording.", "s", "30"});
    parser.addOption({"width", "Window width.", "px", "1920"});
    parser.addOption({"height", "Window height.", "px", "1080"});
    parser.addOption({"shots", "Save screenshots of the states to look at into this folder instead.", "dir"});
    parser.addOption({"record", "1: the cameras record while measured (default); 0: they only show.", "0|1", "1"});
    parser.addOption({"drag", "Wait for a real drag of tile 1's strip onto tile 3."});
    parser.addOption({"keys", "Wait for real key presses (a digit, then Ctrl+Right) and record one take."});
    parser.addOption({"ticks", "Record one camera this many seconds and measure the record button's ticks.", "s"});
    parser.process(app);

    // The special modes are tried in the order ticks, drag, keys, shots. The first one given wins
    // and the others are ignored; with none the bench runs.
    if (parser.isSet("ticks")) {
        // Text that is not a number converts to 0, so it too ends up as 2 seconds.
        return runTicks(std::max(2, parser.value("ticks").toInt()));
    }
    if (parser.isSet("drag")) {
        return runDrag(60);
    }
    if (parser.isSet("keys")) {
        return runKeys(60);
    }
    if (parser.isSet("shots")) {
        runShots(parser.value("shots"));
        return 0;
    }
    // Out-of-range counts are brought to the nearest limit: 0 inputs becomes 1 and 9 becomes 4.
    // Any value of record other than 0 means recording.
    return runBench(std::max(1, parser.value("seconds").toInt()), std::clamp(parser.value("inputs").toInt(), 1, 4),
                    QSize(parser.value("width").toInt(), parser.value("height").toInt()), parser.value("record") != "0");
}

// Cameras recording live: N virtual inputs at real-time cadence, all rolling by their ancillary flag for a
// set time, through the session, the channels and the real recorder and readers. Prints per channel what
// the camera sent, what reached the recorder, what was written and dropped where, the latency from the
// flag frame to its append, and for the process CPU use and memory (resident size sampled every second).
#include "EventLoop.h"
#include "App/CaptureSession.h"
#include "Capture/CaptureChannel.h"
#include "Capture/CaptureServices.h"
#include "Media/EncoderPool.h"
#include "Media/MovieWriter.h"
#include "Media/ProResDct.h"
#include "Platform/Settings.h"
#include "VirtualCardControl.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCooldownFrames = 100; // past the 90 frames in which a new signal is not evaluated
constexpr int kSlateSeconds = 4;
constexpr int kCloseTimeoutMs = 120000;
constexpr int kPauseBetweenTakesMs = 2000;
constexpr int kShortTakeMs = 3000;

double residentMB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The allocator's view: bytes in use, free inside its arenas (held, not returned), and in mappings of
// their own (large blocks).
struct HeapFigures {
    double inUseMB = 0;
    double heldFreeMB = 0;
    double mappedMB = 0;
};

HeapFigures heapFigures()
{
    const struct mallinfo2 info = mallinfo2();
    constexpr double kMB = 1024.0 * 1024.0;
    return {double(info.uordblks) / kMB, double(info.fordblks) / kMB, double(info.hblkhd) / kMB};
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// What one recorder was given, counted on its channel's queue.
struct TakeLog {
    QString path;                          // where the movie started
    std::atomic<int64_t> reached{0};      // frames handed to the recorder
    std::atomic<int64_t> recorderDropped{-1};
    std::atomic<int64_t> firstSecondDropped{0}; // by the recorder, within a second of the take's first frame
    std::atomic<int64_t> firstStreamTime{-1};
    std::atomic<int64_t> firstAppendNs{0};  // steady clock
};

// The application's recorder, counting on the way through; every call is forwarded, so the channel
// treats the take as it treats the application's own (a partial movie is kept as the application keeps it).
class CountingRecorder final : public ChannelRecorder {
public:
    CountingRecorder(std::unique_ptr<ChannelRecorder> inner, std::shared_ptr<TakeLog> log)
        : m_inner(std::move(inner)), m_log(std::move(log))
    {
    }
    void appendVideo(const PixelBufferRef& frame, MediaTime streamTime) override
    {
        if (m_log->reached.fetch_add(1) == 0) {
            m_log->firstStreamTime = streamTime.value;
            m_log->firstAppendNs = Clock::now().time_since_epoch().count();
        }
        m_inner->appendVideo(frame, streamTime);
        // The card's stream times share one time scale per input.
        if (streamTime.isValid() && streamTime.value - m_log->firstStreamTime.load() < int64_t(streamTime.timeScale)) {
            m_log->firstSecondDropped = m_inner->droppedFrames();
        }
    }
    void appendAudio(const QByteArray& samples, int64_t frameCount, MediaTime streamTime) override
    {
        m_inner->appendAudio(samples, frameCount, streamTime);
    }
    void finish(Completion completion) override
    {
        m_log->recorderDropped = m_inner->droppedFrames();
        m_inner->finish(std::move(completion));
    }
    int64_t framesWritten() const override { return m_inner->framesWritten(); }
    int64_t droppedFrames() const override { return m_inner->droppedFrames(); }
    bool fileHoldsFrames() const override { return m_inner->fileHoldsFrames(); }
    std::optional<int64_t> lengthInFile() const override { return m_inner->lengthInFile(); }
    std::optional<QString> writeFailure() const override { return m_inner->writeFailure(); }

private:
    std::unique_ptr<ChannelRecorder> m_inner;
    std::shared_ptr<TakeLog> m_log;
};

// Frames in the movie's video track, by ffprobe counting its packets (not the header's count: a movie
// whose finish was cut short is still fragmented, and its header lists only the first fragment).
int64_t framesInMovie(const QString& path)
{
    QProcess process;
    process.start("ffprobe", {"-v", "error", "-count_packets", "-select_streams", "v:0", "-show_entries",
                              "stream=nb_read_packets",
                              "-print_format", "json", path});
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    const QJsonObject json = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    const QJsonArray streams = json.value("streams").toArray();
    return streams.isEmpty() ? -1 : streams.first().toObject().value("nb_read_packets").toString().toLongLong();
}

std::optional<RecordingCodec> codecFromName(const QString& name)
{
    const QString n = name.toLower();
    if (n == "proxy") return RecordingCodec::proRes422Proxy;
    if (n == "lt") return RecordingCodec::proRes422LT;
    if (n == "422") return RecordingCodec::proRes422;
    if (n == "hq") return RecordingCodec::proRes422HQ;
    if (n == "4444") return RecordingCodec::proRes4444;
    return recordingCodecFromLabel(name);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("OMP_THREAD_LIMIT", "1"); // before any recognition engine starts
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen"); // the virtual card draws its text with fonts
    }
    QGuiApplication app(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription("Cameras recording live on the virtual card");
    parser.addHelpOption();
    parser.addOption({"inputs", "Number of inputs, 1 to 4.", "n", "4"});
    parser.addOption({"seconds", "Seconds all cameras roll.", "s", "60"});
    parser.addOption({"mode", "Camera mode: 1080p29.97, 1080p59.94, 2160p29.97, ...", "mode", "1080p29.97"});
    parser.addOption({"codec", "proxy, lt, 422, hq, 4444 or the codec's label.", "codec", "proxy"});
    parser.addOption({"out", "Folder for the takes (default: a temporary one, removed afterwards).", "dir"});
    parser.addOption({"starts", "After the long take, this many more short takes, for the first second of takes.", "n", "0"});
    parser.addOption({"trace", "Print memory every n seconds while rolling (0: only the summary).", "n", "0"});
    parser.process(app);

    const int inputs = std::clamp(parser.value("inputs").toInt(), 1, 4);
    const int seconds = std::max(1, parser.value("seconds").toInt());
    const QByteArray mode = parser.value("mode").toUtf8();
    const auto codec = codecFromName(parser.value("codec"));
    const int traceSeconds = std::max(0, parser.value("trace").toInt());
    const int extraStarts = std::max(0, parser.value("starts").toInt());
    if (!codec) {
        std::fprintf(stderr, "unknown codec %s\n", qPrintable(parser.value("codec")));
        return 2;
    }
    QTemporaryDir temporary;
    const QString out = parser.isSet("out") ? parser.value("out") : temporary.path();
    QDir().mkpath(out);

    Settings store(QDir(out).filePath("bench-settings.ini"));
    Settings::useFile(QDir(out).filePath("bench-device-settings.ini"));
    store.setValue(SettingsKey::outputFolder, QDir(out).filePath("Takes"));
    store.setValue(SettingsKey::diskWarning, false);

    std::mutex logsMutex;
    std::vector<std::shared_ptr<TakeLog>> logs; // in the order the takes started
    CaptureSession::Environment env;
    env.settings = &store;
    env.moviesFolder = QDir(out).filePath("Videos");
    env.beginSleepActivity = [](const QString&) { return std::make_shared<int>(0); };
    env.playSound = [](RecordSound) {};
    env.channelServices.makeRecorder = [&, real = withDefaultServices({}, 0).makeRecorder](
                                           const RecorderRequest& request,
                                           QString* error) -> std::unique_ptr<ChannelRecorder> {
        auto inner = real(request, error);
        if (!inner) {
            return nullptr;
        }
        auto log = std::make_shared<TakeLog>();
        log->path = request.filePath;
        std::lock_guard lock(logsMutex);
        logs.push_back(log);
        return std::make_unique<CountingRecorder>(std::move(inner), log);
    };

    // Every slate scan, timed from the frame's hand-over to the reader until its completion, as the
    // channels' scans run among the recordings.
    struct SlateScan {
        double milliseconds = 0.0;
        bool read = false;
    };
    std::mutex slateMutex;
    std::vector<SlateScan> slateScans;
    env.channelServices.scanSlate = [&, real = withDefaultServices({}, 0).scanSlate](
                                        PixelBufferRef frame, std::function<void(std::optional<SlateInfo>)> done) {
        const auto start = Clock::now();
        real(std::move(frame), [&, start, done = std::move(done)](std::optional<SlateInfo> slate) {
            {
                std::lock_guard lock(slateMutex);
                slateScans.push_back(
                    {std::chrono::duration<double, std::milli>(Clock::now() - start).count(), slate.has_value()});
            }
            done(std::move(slate));
        });
    };

    vcard_reset();
    std::vector<int> ids;
    for (int i = 0; i < inputs; ++i) {
        const QByteArray description = QStringLiteral(R"({"name": "Live %1", "camera": "%2", "mode": "%3", "roll": ["anc"],
            "timecode": {"run": "free", "start": "%4:00:00:00"}})")
                                    .arg(i + 1)
                                    .arg(CaptureChannel::defaultCameraName(i))
                                    .arg(QString::fromUtf8(mode))
                                    .arg(10 + i)
                                    .toUtf8();
        ids.push_back(vcard_add_device(description.constData()));
        if (ids.back() < 0) {
            std::fprintf(stderr, "the virtual card refused mode %s\n", mode.constData());
            return 2;
        }
    }

    auto session = std::make_unique<CaptureSession>(env);
    session->setRecordingCodec(*codec);
    session->startDevices();
    if (!pumpUntil([&] { return session->channels().size() == qsizetype(inputs); }, 10000)) {
        std::fprintf(stderr, "only %d of %d inputs became channels\n", int(session->channels().size()), inputs);
        return 1;
    }
    // Let the cool-down pass, then every camera shows its slate and rolls.
    VCardCounters c0{};
    pumpUntil([&] { vcard_counters(ids[0], &c0); return c0.framesSent >= uint64_t(kCooldownFrames); }, 30000);
    for (int id : ids) {
        vcard_slate(id, "12", "3", "A001", nullptr);
    }

    // Watches the card deliver each camera's first rolling frame, to time its way to the recorder.
    std::vector<std::atomic<int64_t>> flagDeliveredNs(static_cast<size_t>(inputs));
    std::atomic<bool> watching{true};
    std::thread watcher([&] {
        std::vector<bool> seen(size_t(inputs), false);
        // Spins (yielding) until every camera's flag frame was seen, so that no sleep delays the stamp.
        while (watching && std::find(seen.begin(), seen.end(), false) != seen.end()) {
            for (int i = 0; i < inputs; ++i) {
                VCardCounters c{};
                if (!seen[size_t(i)] && vcard_counters(ids[size_t(i)], &c) == 0 && c.rollCount > 0) {
                    flagDeliveredNs[size_t(i)] = Clock::now().time_since_epoch().count();
                    seen[size_t(i)] = true;
                }
            }
            std::this_thread::yield();
        }
    });

    // When each channel took its slate (a slate is taken when two of its scans agree), main thread.
    std::vector<int64_t> slateTakenNs(static_cast<size_t>(inputs), 0);
    for (const auto& channel : session->channels()) {
        CaptureChannel* watched = channel.get();
        QObject::connect(watched, &CaptureChannel::latestSlateChanged, watched, [&, watched] {
            auto& taken = slateTakenNs[size_t(watched->index)];
            if (watched->latestSlate() && taken == 0) {
                taken = Clock::now().time_since_epoch().count();
            }
        });
    }

    std::vector<VCardCounters> before(static_cast<size_t>(inputs));
    std::vector<int64_t> bridgeBefore(static_cast<size_t>(inputs), 0); // by channel index
    for (const auto& channel : session->channels()) {
        bridgeBefore[size_t(channel->index)] = session->inputDroppedFrames(channel->id);
    }
    for (int i = 0; i < inputs; ++i) {
        vcard_counters(ids[size_t(i)], &before[size_t(i)]);
        vcard_roll(ids[size_t(i)], 1);
    }
    const double cpuStart = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    std::vector<double> rss;
    double framesPeakMB = 0;
    bool slateUp = true;
    while (wall.elapsed() < qint64(seconds) * 1000) {
        pumpUntil([&] { return wall.elapsed() >= qint64(rss.size() + 1) * 1000; }, 2000);
        rss.push_back(residentMB());
        framesPeakMB = std::max(framesPeakMB, double(PixelBuffer::allocatedBytes()) / (1024.0 * 1024.0));
        if (traceSeconds > 0 && rss.size() % size_t(traceSeconds) == 0) {
            const HeapFigures heap = heapFigures();
            std::printf("t=%4zu s  resident %5.0f MB  frames %4.0f MB  heap in use %4.0f MB, free but held %4.0f MB, "
                        "mapped %4.0f MB\n",
                        rss.size(), rss.back(), double(PixelBuffer::allocatedBytes()) / (1024.0 * 1024.0),
                        heap.inUseMB, heap.heldFreeMB, heap.mappedMB);
            std::fflush(stdout);
        }
        if (slateUp && wall.elapsed() >= kSlateSeconds * 1000) {
            for (int id : ids) {
                vcard_slate_off(id);
            }
            slateUp = false;
        }
    }
    for (int id : ids) {
        vcard_roll(id, 0);
    }
    std::vector<int64_t> bridgeDropped(static_cast<size_t>(inputs), 0); // while rolling, by channel index
    for (const auto& channel : session->channels()) {
        bridgeDropped[size_t(channel->index)] = session->inputDroppedFrames(channel->id) - bridgeBefore[size_t(channel->index)];
    }
    const double rollWall = double(wall.elapsed()) / 1000.0;
    const double cpuUsed = cpuSeconds() - cpuStart;
    bool closed = pumpUntil([&] { return session->recordingCount() == 0; }, kCloseTimeoutMs);
    watching = false;
    watcher.join();

    std::printf("live_bench: %d × %s, %s, %d s rolling%s\n", inputs, mode.constData(), qPrintable(label(*codec)),
                seconds, closed ? "" : " — TAKES STILL OPEN");
    double load[3] = {};
    getloadavg(load, 3);
    if (defaultProResEncoder() == ProResEncoder::Builtin) {
        std::printf("encoder: builtin, %s path, shared pool of %d threads; machine load at the end %.1f (1 min), %.1f (%d min)\n",
                    proResKernelName(fastestProResKernel()), EncoderPool::shared().threadCount(), load[0],
                    seconds >= 600 ? load[2] : load[1], seconds >= 600 ? 15 : 5);
    } else {
        std::printf("encoder: prores_ks (no SSE4.1 here); machine load at the end %.1f (1 min)\n", load[0]);
    }
    std::printf("%-8s %8s %8s %8s %8s %8s %9s %9s %9s %11s\n", "channel", "sent", "reached", "written", "bridge",
                "queue", "recorder", "1st s", "missing", "flag→append");
    const QString folder = session->recordingFolder();
    for (const auto& channel : session->channels()) {
        const int i = channel->index;
        VCardCounters after{};
        vcard_counters(ids[size_t(i)], &after);
        const int64_t sent = int64_t(after.framesSentRolling - before[size_t(i)].framesSentRolling);
        std::shared_ptr<TakeLog> log;
        QString file;
        for (const auto& group : session->takeGroups()) {
            for (const auto& take : group->takes()) {
                if (take->cameraName != channel->cameraName()) {
                    continue;
                }
                file = take->currentFileURL();
                std::lock_guard lock(logsMutex);
                for (const auto& l : logs) {
                    if (l->path == take->fileURL) {
                        log = l;
                    }
                }
            }
        }
        const int64_t written = file.isEmpty() ? -1 : framesInMovie(file);
        const int64_t reached = log ? log->reached.load() : 0;
        const int64_t recorderDropped = log ? log->recorderDropped.load() : -1;
        const double latencyMs = log && flagDeliveredNs[size_t(i)] > 0
                                     ? double(log->firstAppendNs - flagDeliveredNs[size_t(i)]) / 1e6
                                     : -1;
        // What the camera sent and the recorder never reached was dropped in the bridge (no pool buffer, or
        // the copy failed) or on the way through the channel's queue.
        const int64_t bridge = bridgeDropped[size_t(i)];
        std::printf("%-8s %8lld %8lld %8lld %8lld %8lld %9lld %9lld %9lld %9.1fms\n",
                    qPrintable(channel->cameraName()), (long long)sent, (long long)reached, (long long)written,
                    (long long)bridge, (long long)(sent - reached - bridge), (long long)recorderDropped,
                    (long long)(log ? log->firstSecondDropped.load() : -1), (long long)(sent - written), latencyMs);
    }
    double rssMin = rss.empty() ? 0 : rss.front(), rssMax = rssMin;
    for (double r : rss) {
        rssMin = std::min(rssMin, r);
        rssMax = std::max(rssMax, r);
    }
    const size_t tenth = std::max<size_t>(1, rss.size() / 10);
    auto average = [&](size_t from, size_t count) {
        double sum = 0;
        for (size_t k = from; k < from + count && k < rss.size(); ++k) {
            sum += rss[k];
        }
        return count ? sum / double(count) : 0.0;
    };
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("cpu: %.2f cores busy while rolling (%.0f%% of %ld)\n", cpuUsed / rollWall,
                100.0 * cpuUsed / rollWall / double(sysconf(_SC_NPROCESSORS_ONLN)), sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("memory: peak %.0f MB; resident while rolling %.0f–%.0f MB, first tenth %.0f MB, last tenth %.0f MB\n",
                double(usage.ru_maxrss) / 1024.0, rssMin, rssMax, average(0, tenth),
                average(rss.size() - std::min(rss.size(), tenth), tenth));
    {
        std::lock_guard lock(slateMutex);
        std::vector<double> times;
        int read = 0;
        for (const SlateScan& scan : slateScans) {
            times.push_back(scan.milliseconds);
            read += scan.read;
        }
        std::sort(times.begin(), times.end());
        if (!times.empty()) {
            std::printf("slate scans: %zu, %d read; hand-over to completion median %.0f ms, slowest %.0f ms\n",
                        times.size(), read, times[times.size() / 2], times.back());
        }
        // From the take's first frame (the camera's flag frame) to the channel taking the slate, which
        // it does when a second scan agrees with an earlier one: the first scan is 15 frames in.
        std::vector<double> taken;
        for (int i = 0; i < inputs; ++i) {
            if (slateTakenNs[size_t(i)] > 0 && flagDeliveredNs[size_t(i)] > 0) {
                taken.push_back(double(slateTakenNs[size_t(i)] - flagDeliveredNs[size_t(i)]) / 1e6);
            }
        }
        std::sort(taken.begin(), taken.end());
        if (!taken.empty()) {
            std::printf("slates taken: %zu of %d takes; take start to slate taken median %.0f ms, slowest %.0f ms\n",
                        taken.size(), inputs, taken[taken.size() / 2], taken.back());
        }
    }
    std::printf("frames: the cards' buffers held %.0f MB at most while rolling, %.0f MB at the end\n", framesPeakMB,
                double(PixelBuffer::allocatedBytes()) / (1024.0 * 1024.0));
    std::printf("takes in %s\n", qPrintable(folder));

    // More takes, each a few seconds long with a pause before it, to count what the first second of a
    // take drops.
    bool allClosed = closed;
    for (int start = 0; start < extraStarts && allClosed; ++start) {
        pumpUntil([] { return false; }, kPauseBetweenTakesMs);
        for (int id : ids) {
            vcard_roll(id, 1);
        }
        pumpUntil([] { return false; }, kShortTakeMs);
        for (int id : ids) {
            vcard_roll(id, 0);
        }
        allClosed = pumpUntil([&] { return session->recordingCount() == 0; }, kCloseTimeoutMs);
    }
    {
        std::lock_guard lock(logsMutex);
        int64_t firstSecond = 0;
        int64_t worst = 0;
        for (const auto& log : logs) {
            firstSecond += log->firstSecondDropped.load();
            worst = std::max(worst, log->firstSecondDropped.load());
        }
        double endLoad[3] = {};
        getloadavg(endLoad, 3);
        std::printf("first second of takes: %zu takes, %lld frames dropped in their first second (at most %lld in one); "
                    "load %.1f (1 min)%s\n",
                    logs.size(), (long long)firstSecond, (long long)worst, endLoad[0], allClosed ? "" : " — TAKES STILL OPEN");
    }
    closed = allClosed;
    session.reset();
    pumpUntil([] { return false; }, 300);
    vcard_reset();
    return closed ? 0 : 1;
}

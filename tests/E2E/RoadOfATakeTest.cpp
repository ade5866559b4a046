// The road of a take, end to end on the virtual card: a session with auto-record on, two and then four
// cameras that roll by their ancillary flag, their timecode flag, running timecode and "REC" on their
// display, slates read and files renamed, a camera unplugged and one changing format mid-take. What was
// written is judged from outside: ffprobe and the file system.
#include "App/CaptureSession.h"
#include "Capture/CaptureChannel.h"
#include "Capture/CaptureServices.h"
#include "Platform/PixelBuffer.h"
#include "Platform/SerialQueue.h"
#include "Platform/Settings.h"
#include "Vision/TextRecognizer.h"
#include "Trigger/TriggerKind.h"
#include "VirtualCardControl.h"
#include "EventLoop.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <iostream>
#include <mutex>

namespace {

constexpr int kWaitMs = 240000;    // generous: recognition and four encoders share a crowded machine
constexpr int kBatchFrames = 4;    // frames stepped per input before everything catches up again
constexpr int kWriterSlack = 4;    // frames a writer may still hold when the next batch goes in
constexpr int kPoolBuffers = 16;
constexpr int kSlateWindowFrames = 150; // ceil(29.97 × 5 s)
constexpr int kRate = 30;          // nominal rate of 1080p29.97, non-drop timecode
constexpr std::chrono::microseconds kFramePeriod(33367); // 1001/30000 s

// Waits as long as a loaded machine may need.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = kWaitMs) { return pumpUntil(done, timeoutMs); }

// ---- Outside views of a movie ----

struct Probe {
    bool ok = false;   // ffprobe ran, decoded every frame and said nothing
    QString errors;
    QJsonObject json;
    QJsonObject stream(const QString& type) const
    {
        for (const QJsonValue& value : json.value("streams").toArray()) {
            if (value.toObject().value("codec_type").toString() == type) {
                return value.toObject();
            }
        }
        return {};
    }
    qint64 videoFrames() const { return stream("video").value("nb_read_frames").toString().toLongLong(); }
    double duration(const QString& type) const { return stream(type).value("duration").toString().toDouble(); }
    QString timecode() const { return stream("data").value("tags").toObject().value("timecode").toString(); }
};

Probe probe(const QString& path)
{
    QProcess process;
    process.start("ffprobe", {"-v", "error", "-count_frames", "-print_format", "json", "-show_streams", path});
    Probe result;
    if (!process.waitForFinished(kWaitMs)) {
        process.kill();
        process.waitForFinished(kWaitMs);
        result.errors = "ffprobe did not finish";
        return result;
    }
    result.errors = QString::fromUtf8(process.readAllStandardError()).trimmed();
    result.json = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    result.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 && result.errors.isEmpty();
    return result;
}

QString timecodeText(const int32_t tc[4], int plusFrames = 0)
{
    const int64_t frames = ((int64_t(tc[0]) * 60 + tc[1]) * 60 + tc[2]) * kRate + tc[3] + plusFrames;
    const int64_t seconds = frames / kRate;
    return QString::asprintf("%02lld:%02lld:%02lld:%02lld", (long long)(seconds / 3600), (long long)(seconds / 60 % 60),
                             (long long)(seconds % 60), (long long)(frames % kRate));
}

int64_t timecodeFrames(const QString& text)
{
    const QStringList parts = text.split(QRegularExpression("[:;]"));
    if (parts.size() != 4) {
        return -1;
    }
    return ((parts[0].toLongLong() * 60 + parts[1].toLongLong()) * 60 + parts[2].toLongLong()) * kRate
           + parts[3].toLongLong();
}

// ---- Pacing the stepped clock to the writers ----

// The frames every writer has not converted yet. Each recorder gets copies of the card's frames from a
// small pool of the test's own; a copy comes back to its pool when the writer has converted it.
class WriterBacklog {
public:
    std::shared_ptr<PixelBufferPool> newPool(int width, int height)
    {
        auto pool = std::make_shared<PixelBufferPool>(width, height, kPoolBuffers);
        std::lock_guard lock(m_mutex);
        m_pools.push_back(pool);
        return pool;
    }
    int largest() const
    {
        std::lock_guard lock(m_mutex);
        int most = 0;
        for (const auto& weak : m_pools) {
            if (const auto pool = weak.lock()) {
                most = std::max(most, pool->allocatedCount() - pool->availableCount());
            }
        }
        return most;
    }
    std::atomic<int> uncopied{0}; // frames that found no free copy (the pacing failed)

private:
    mutable std::mutex m_mutex;
    std::vector<std::weak_ptr<PixelBufferPool>> m_pools;
};

// The application's movie recorder, handed copies from the backlog's pool; everything else passes through.
class PacedRecorder final : public ChannelRecorder {
public:
    PacedRecorder(std::unique_ptr<ChannelRecorder> inner, std::shared_ptr<WriterBacklog> backlog)
        : m_inner(std::move(inner)), m_backlog(std::move(backlog))
    {
    }
    void appendVideo(const PixelBufferRef& frame, MediaTime streamTime) override
    {
        if (!m_pool) {
            m_pool = m_backlog->newPool(frame->width(), frame->height());
        }
        PixelBufferRef copy = m_pool->makeBuffer();
        if (!copy) {
            ++m_backlog->uncopied;
            m_inner->appendVideo(frame, streamTime);
            return;
        }
        for (int y = 0; y < frame->height(); ++y) {
            std::memcpy(copy->row(y), frame->row(y), size_t(frame->width()) * PixelBuffer::kBytesPerPixel);
        }
        m_inner->appendVideo(copy, streamTime);
    }
    void appendAudio(const QByteArray& samples, int64_t frameCount, MediaTime streamTime) override
    {
        m_inner->appendAudio(samples, frameCount, streamTime);
    }
    void finish(Completion completion) override { m_inner->finish(std::move(completion)); }
    int64_t framesWritten() const override { return m_inner->framesWritten(); }
    int64_t droppedFrames() const override { return m_inner->droppedFrames(); }

private:
    std::unique_ptr<ChannelRecorder> m_inner;
    std::shared_ptr<WriterBacklog> m_backlog;
    std::shared_ptr<PixelBufferPool> m_pool; // channel queue only
};

// The application's recogniser, watched: how many accurate scans (slates, camera letters) are in flight.
class WatchedRecognizer final : public TextRecognizer {
public:
    explicit WatchedRecognizer(std::shared_ptr<TextRecognizer> inner) : m_inner(std::move(inner)) {}
    void recognize(PixelBufferRef frame, const RecognitionRequest& request, Completion completion) override
    {
        if (request.level != RecognitionLevel::Accurate) {
            m_inner->recognize(std::move(frame), request, std::move(completion));
            return;
        }
        ++accurateInFlight;
        m_inner->recognize(std::move(frame), request,
                           [this, completion = std::move(completion)](std::optional<QList<RecognizedText>> lines) {
                               completion(std::move(lines));
                               --accurateInFlight;
                           });
    }
    std::atomic<int> accurateInFlight{0};

private:
    std::shared_ptr<TextRecognizer> m_inner;
};

// ---- The cameras ----

struct Camera {
    const char* name;   // the card's display name
    const char* letter; // the default camera name of the channel index it gets, also shown in its picture
    const char* description;   // the rest of the virtual device
    int id = -1;
};

class RoadOfATakeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        vcard_reset();
        store = std::make_unique<Settings>(dir.filePath("settings.ini"));
        store->setValue(SettingsKey::outputFolder, dir.filePath("Takes"));
        store->setValue(SettingsKey::dateFolder, true);
        store->setValue(SettingsKey::dateFolderPrefix, QStringLiteral("DAY"));
        store->setValue(SettingsKey::dayNumberAuto, true);
        store->setValue(SettingsKey::dayNumber, 3);
        store->setValue(SettingsKey::diskWarning, false);

        CaptureSession::Environment env;
        env.settings = store.get();
        env.clock = [] { return QDateTime::currentDateTime(); }; // the channels stamp their takes with it too
        env.moviesFolder = dir.filePath("Videos");
        env.moveToTrash = [](const QString&) { return std::optional<QString>(); };
        env.beginSleepActivity = [](const QString&) { return std::make_shared<int>(0); };
        env.playSound = [](RecordSound) {};
        env.availableBytes = [](const QString&) { return std::optional<qint64>(500'000'000'000); };
        env.channelServices.makeRecorder = [backlog = backlog, real = withDefaultServices({}, 0).makeRecorder](
                                               const RecorderRequest& request,
                                               QString* error) -> std::unique_ptr<ChannelRecorder> {
            auto inner = real(request, error);
            if (!inner) {
                return nullptr;
            }
            return std::make_unique<PacedRecorder>(std::move(inner), backlog);
        };
        TextRecognizer::setShared(recognizer);
        startDay = QDate::currentDate();
        session = std::make_unique<CaptureSession>(env);
    }

    void TearDown() override
    {
        session.reset();
        // The channels' last blocks and the writers' completions post to the main thread.
        waitUntil([] { return false; }, 200);
        vcard_reset();
        waitUntil([&] { return recognizer->accurateInFlight == 0; });
        TextRecognizer::setShared(nullptr);
    }

    // Plugs a camera in and waits for its channel, to which the operator gives the scene "7" and cut "2".
    std::shared_ptr<CaptureChannel> plugIn(Camera& camera)
    {
        const QString description = QStringLiteral(R"({"name": "%1", "camera": "%2", "stepped": true, %3})")
                                 .arg(QString::fromUtf8(camera.name), QString::fromUtf8(camera.letter),
                                      QString::fromUtf8(camera.description));
        camera.id = vcard_add_device(description.toUtf8().constData());
        EXPECT_GE(camera.id, 0) << description.toStdString();
        std::shared_ptr<CaptureChannel> found;
        EXPECT_TRUE(waitUntil([&] { return bool(found = channelOf(camera)); }));
        if (found) {
            EXPECT_EQ(found->cameraName(), QString::fromUtf8(camera.letter));
            found->setScene("7");
            found->setCut("2");
        }
        return found;
    }

    std::shared_ptr<CaptureChannel> channelOf(const Camera& camera) const
    {
        for (const auto& channel : session->channels()) {
            if (channel->deviceName() == QString::fromUtf8(camera.name)) {
                return channel;
            }
        }
        return nullptr;
    }

    // Every channel's queue has run what was queued so far, no writer holds more than the slack, and no
    // slate or camera-letter scan is in flight. The slate window is counted in frames: letting every scan
    // position be scanned keeps a loaded machine from deciding whether a slate is read.
    bool settle()
    {
        auto queuesRan = [this] {
            std::vector<std::shared_ptr<std::atomic<bool>>> marks;
            for (const auto& channel : session->channels()) {
                auto mark = std::make_shared<std::atomic<bool>>(false);
                channel->afterPendingWork([mark] { *mark = true; });
                marks.push_back(mark);
            }
            return waitUntil([&] { return std::all_of(marks.begin(), marks.end(), [](const auto& m) { return m->load(); }); });
        };
        // Once for the frames (which may start scans), once more for the scans' results.
        if (!queuesRan()) {
            ADD_FAILURE() << "a channel's work queue did not run";
            return false;
        }
        if (!waitUntil([&] { return backlog->largest() <= kWriterSlack && recognizer->accurateInFlight == 0; })) {
            ADD_FAILURE() << "still busy: a writer holds " << backlog->largest() << " frames, "
                          << recognizer->accurateInFlight << " slate or letter scans in flight";
            return false;
        }
        return queuesRan();
    }

    // Steps every camera by frames, a batch at a time, settling after each batch and never faster than the
    // cameras' cadence (the readers see as many frames per second as live); stops early once done() holds
    // after a batch. Returns the frames stepped.
    int step(const std::vector<Camera*>& cameras, int frames, const std::function<bool()>& done = {})
    {
        const auto begin = std::chrono::steady_clock::now();
        int stepped = 0;
        while (stepped < frames) {
            waitUntil([&] { return std::chrono::steady_clock::now() >= begin + stepped * kFramePeriod; });
            const int batch = std::min(kBatchFrames, frames - stepped);
            for (Camera* camera : cameras) {
                EXPECT_EQ(vcard_step(camera->id, batch), batch) << camera->name;
            }
            stepped += batch;
            EXPECT_TRUE(settle());
            if (done && done()) {
                break;
            }
        }
        return stepped;
    }

    static VCardCounters counters(const Camera& camera)
    {
        VCardCounters c{};
        vcard_counters(camera.id, &c);
        return c;
    }

    // The dated folder: the shooting-day label before the date.
    QString takesFolder() const
    {
        return QDir(dir.filePath("Takes")).filePath("DAY03_" + startDay.toString("yyyy-MM-dd"));
    }
    QString movie(const QString& name) const { return QDir(takesFolder()).filePath(name + ".mov"); }
    bool exists(const QString& name) const { return QFileInfo::exists(movie(name)); }
    QStringList movies() const
    {
        return QDir(takesFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    bool nothingRecords() const
    {
        return session->recordingCount() == 0
               && std::none_of(session->channels().begin(), session->channels().end(),
                               [](const auto& c) { return c->isRecording(); });
    }

    // A playable ProRes Proxy movie at 1080p of exactly frames frames at the given rate, its audio as long as
    // its video (within one frame), and its timecode track's first frame at timecode when one is given.
    void expectMovie(const QString& name, int64_t frames, const QString& rate, const QString& timecode = {})
    {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(exists(name)) << movies().join(' ').toStdString();
        const Probe p = probe(movie(name));
        ASSERT_TRUE(p.ok) << p.errors.toStdString();
        const QJsonObject video = p.stream("video");
        EXPECT_EQ(video.value("codec_name").toString(), "prores");
        EXPECT_EQ(video.value("codec_tag_string").toString(), "apco"); // ProRes 422 Proxy
        EXPECT_EQ(video.value("width").toInt(), 1920);
        EXPECT_EQ(video.value("height").toInt(), 1080);
        EXPECT_EQ(video.value("r_frame_rate").toString(), rate);
        EXPECT_EQ(p.videoFrames(), frames);
        const QStringList fraction = rate.split('/');
        const double frameSeconds = fraction[1].toDouble() / fraction[0].toDouble();
        // No gaps: the track lasts exactly its frames.
        EXPECT_NEAR(p.duration("video"), double(frames) * frameSeconds, 0.002);
        const QJsonObject audio = p.stream("audio");
        EXPECT_EQ(audio.value("sample_rate").toString(), "48000");
        EXPECT_EQ(audio.value("channels").toInt(), 2);
        EXPECT_NEAR(p.duration("audio"), p.duration("video"), frameSeconds + 0.001);
        EXPECT_EQ(p.stream("data").value("codec_tag_string").toString(), "tmcd");
        if (!timecode.isEmpty()) {
            EXPECT_EQ(p.timecode(), timecode);
        }
    }

    QTemporaryDir dir;
    std::unique_ptr<Settings> store;
    std::shared_ptr<WriterBacklog> backlog = std::make_shared<WriterBacklog>();
    std::shared_ptr<WatchedRecognizer> recognizer = std::make_shared<WatchedRecognizer>(TextRecognizer::shared());
    std::unique_ptr<CaptureSession> session;
    QDate startDay;

    // Channel indices 0 to 3 are named A, F, B and C by default; each camera shows the same letter, so a
    // letter read from the picture names it the same.
    Camera ancCam{"Card ANC", "A", R"("mode": "1080p29.97", "roll": ["anc"],
                                       "timecode": {"run": "free", "start": "10:00:00:00"})"};
    Camera flagCam{"Card TC", "F", R"("mode": "1080p29.97", "roll": ["timecode"],
                                       "timecode": {"run": "free", "start": "11:00:00:00"})"};
    Camera runCam{"Card Run", "B", R"("mode": "1080p29.97", "roll": ["recordRun"], "sdi": true, "hdmi": true,
                                       "timecode": {"run": "record", "start": "12:00:00:00"})"};
    Camera osdCam{"Card OSD", "C", R"("mode": "1080p29.97", "roll": ["osd"],
                                       "timecode": {"run": "free", "start": "13:00:00:00"})"};
};

TEST_F(RoadOfATakeTest, CamerasRollAreSlatedCutUnpluggedAndChangeFormat)
{
    const QString rate2997 = "30000/1001";
    session->startDevices();
    ASSERT_TRUE(session->isAutoTrigger());

    // ---- Two cameras: the ancillary flag and the timecode flag ----
    ASSERT_TRUE(plugIn(ancCam));
    ASSERT_TRUE(plugIn(flagCam));
    std::vector<Camera*> two{&ancCam, &flagCam};
    step(two, 100); // past the 90 frames in which a new signal is not evaluated
    EXPECT_TRUE(movies().isEmpty());
    for (Camera* c : two) {
        vcard_slate(c->id, "12", "3", "A001", c->letter);
    }
    const uint64_t ancBefore = counters(ancCam).framesSentRolling;
    const uint64_t flagBefore = counters(flagCam).framesSentRolling;
    for (Camera* c : two) {
        vcard_roll(c->id, 1);
    }
    // The slate stays up until both files carry its scene and take, at most for the slate window.
    int rolled = step(two, kSlateWindowFrames, [&] { return exists("S012_C002_T03_A") && exists("S012_C002_T03_F"); });
    for (Camera* c : two) {
        vcard_slate_off(c->id);
    }
    rolled += step(two, 12);
    for (Camera* c : two) {
        vcard_roll(c->id, 0);
    }
    step(two, 4);
    ASSERT_TRUE(waitUntil([&] { return nothingRecords(); }));

    const VCardCounters anc1 = counters(ancCam);
    const VCardCounters flag1 = counters(flagCam);
    EXPECT_EQ(anc1.framesSentRolling - ancBefore, uint64_t(rolled));
    expectMovie("S012_C002_T03_A", rolled, rate2997, timecodeText(anc1.rollTimecode));
    EXPECT_EQ(flag1.framesSentRolling - flagBefore, uint64_t(rolled));
    expectMovie("S012_C002_T03_F", rolled, rate2997, timecodeText(flag1.rollTimecode));
    EXPECT_EQ(movies(), (QStringList{"S012_C002_T03_A.mov", "S012_C002_T03_F.mov"}));
    ASSERT_EQ(session->takeGroups().size(), 1);
    EXPECT_EQ(session->takeGroups().first()->takes().size(), 2);

    // ---- Four cameras: running timecode and the display's "REC" join ----
    ASSERT_TRUE(plugIn(runCam));
    auto osdChannel = plugIn(osdCam);
    ASSERT_TRUE(osdChannel);
    // Running timecode is read on HDMI: the operator switches that input, which chooses the Rec Run trigger.
    channelOf(runCam)->switchConnection(DLInputConnection::HDMI);
    ASSERT_EQ(channelOf(runCam)->triggerKind(), TriggerKind::RecRun);
    std::vector<Camera*> four{&ancCam, &flagCam, &runCam, &osdCam};
    step(four, 150); // the new inputs' 90 frames, then 45 frames in which Rec Run learns frozen timecode
    EXPECT_EQ(movies().size(), 2);
    for (Camera* c : four) {
        vcard_slate(c->id, "12", "4", "A001", c->letter);
    }

    // The display is read a few scans late: its camera rolls first, the others as soon as its take began.
    const uint64_t osdBefore = counters(osdCam).framesSentRolling;
    vcard_roll(osdCam.id, 1);
    const int osdLead = step(four, 600, [&] { return osdChannel->isRecording(); });
    ASSERT_TRUE(osdChannel->isRecording()) << "no take from the display's REC within " << osdLead << " frames";
    const uint64_t runBefore = counters(runCam).framesSentRolling;
    const uint64_t anc2Before = counters(ancCam).framesSentRolling;
    const uint64_t flag2Before = counters(flagCam).framesSentRolling;
    for (Camera* c : {&ancCam, &flagCam, &runCam}) {
        vcard_roll(c->id, 1);
    }
    const QStringList slated{"S012_C002_T04_A", "S012_C002_T04_F", "S012_C002_T04_B", "S012_C002_T04_C"};
    rolled = step(four, kSlateWindowFrames,
                  [&] { return std::all_of(slated.begin(), slated.end(), [&](const QString& n) { return exists(n); }); });
    for (Camera* c : four) {
        vcard_slate_off(c->id);
    }
    rolled += step(four, 12);
    for (Camera* c : four) {
        vcard_roll(c->id, 0);
    }
    // Flags end a take at once, frozen timecode after three frames, the display after two "STBY" scans.
    step(four, 900, [&] { return nothingRecords(); });
    ASSERT_TRUE(waitUntil([&] { return nothingRecords(); }));

    const VCardCounters anc2 = counters(ancCam);
    const VCardCounters flag2 = counters(flagCam);
    const VCardCounters run2 = counters(runCam);
    const VCardCounters osd2 = counters(osdCam);
    EXPECT_EQ(anc2.framesSentRolling - anc2Before, uint64_t(rolled));
    EXPECT_EQ(flag2.framesSentRolling - flag2Before, uint64_t(rolled));
    EXPECT_EQ(run2.framesSentRolling - runBefore, uint64_t(rolled));
    expectMovie("S012_C002_T04_A", rolled, rate2997, timecodeText(anc2.rollTimecode));
    expectMovie("S012_C002_T04_F", rolled, rate2997, timecodeText(flag2.rollTimecode));
    // Rec Run records from the second frame in a row whose timecode ran: the first rolling frame still
    // shows the held timecode, so the take begins with the third. It stops at the third frame in a row
    // whose timecode stood still; the first frame after the cut still shows the count moving on.
    expectMovie("S012_C002_T04_B", rolled - 2 + 3, rate2997, timecodeText(run2.rollTimecode, 2));
    {
        // The display's take begins with the frame on which its scan result was applied, never before REC
        // showed, and lasts until after the cut.
        const Probe p = probe(movie("S012_C002_T04_C"));
        ASSERT_TRUE(p.ok) << p.errors.toStdString();
        const int64_t first = timecodeFrames(p.timecode());
        const int64_t rollStart = timecodeFrames(timecodeText(osd2.rollTimecode));
        EXPECT_EQ(osd2.framesSentRolling - osdBefore, uint64_t(osdLead + rolled));
        EXPECT_GE(first, rollStart);
        EXPECT_LT(first, rollStart + osdLead);
        const int64_t frames = p.videoFrames();
        EXPECT_GE(first + frames, rollStart + osdLead + rolled) << "the take ended before the camera cut";
        expectMovie("S012_C002_T04_C", frames, rate2997);
        std::cout << "[          ] the display's take began " << (first - rollStart) << " frames after REC showed ("
                  << osdLead << " frames stepped until it recorded)\n";
    }
    ASSERT_EQ(session->takeGroups().size(), 2);
    EXPECT_EQ(session->takeGroups().first()->takes().size(), 4);
    EXPECT_EQ(movies().size(), 6);

    // ---- A camera unplugged mid-take, and one changing format mid-take ----
    const uint64_t anc3Before = counters(ancCam).framesSentRolling;
    const uint64_t flag3Before = counters(flagCam).framesSentRolling;
    vcard_roll(ancCam.id, 1);
    vcard_roll(flagCam.id, 1);
    step(two, 40);
    const uint64_t ancUnplugged = counters(ancCam).framesSentRolling; // an unplugged card has no counters
    ASSERT_EQ(vcard_remove_device(ancCam.id), 0);
    ASSERT_TRUE(waitUntil([&] { return !channelOf(ancCam); }));
    std::vector<Camera*> flagOnly{&flagCam};
    step(flagOnly, 20);
    const uint64_t flagBeforeChange = counters(flagCam).framesSentRolling;
    ASSERT_EQ(vcard_change_format(flagCam.id, "1080p25", 1 /* display mode */), 0);
    step(flagOnly, 30);
    vcard_roll(flagCam.id, 0);
    step(flagOnly, 4);
    ASSERT_TRUE(waitUntil([&] { return nothingRecords(); }));

    EXPECT_EQ(ancUnplugged - anc3Before, 40u);
    expectMovie("S012_C002_T05_A", 40, rate2997);
    EXPECT_EQ(flagBeforeChange - flag3Before, 60u);
    expectMovie("S012_C002_T05_F", 60, rate2997);
    // The next take begins with the first frame of the new format, as the camera still rolls.
    EXPECT_EQ(counters(flagCam).framesSentRolling - flagBeforeChange, 30u);
    expectMovie("S012_C002_T06_F", 30, "25/1");
    EXPECT_EQ(movies(), (QStringList{"S012_C002_T03_A.mov", "S012_C002_T03_F.mov", "S012_C002_T04_A.mov",
                                     "S012_C002_T04_B.mov", "S012_C002_T04_C.mov", "S012_C002_T04_F.mov",
                                     "S012_C002_T05_A.mov", "S012_C002_T05_F.mov", "S012_C002_T06_F.mov"}));
    EXPECT_EQ(session->recordingCount(), 0);
    EXPECT_EQ(backlog->uncopied.load(), 0);
    // The dated folder lies in the output folder, and nothing was written beside it.
    EXPECT_EQ(QDir(dir.filePath("Takes")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QFileInfo(takesFolder()).fileName()});
}

} // namespace

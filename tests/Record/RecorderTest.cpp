// The movie recorder, checked on the movies it writes (ffprobe, ffmpeg and the file's own bytes).
#include "MovieProbe.h"
#include "Media/MovieWriterFinalizer.h"
#include "Record/Recorder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <chrono>
#include <cmath>
#include <future>
#include <tuple>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 180;
constexpr int kFinishTimeoutSeconds = 30;
constexpr int kTestQueueFrames = 128;
constexpr int kFeedAhead = 32; // frames fed ahead of the encoder at most (its sound queue holds 64 packets)
constexpr int kFirstFragmentFrames = 59; // the muxer closes the first 2 s fragment before the 60th frame
constexpr int32_t kAudioScale = 48000;
const FrameRate kRate2997{1001, 30000};

struct Outcome {
    bool success = false;
    std::optional<RecorderError> error;
};

// Finishes the recorder and waits (with a deadline) for its completion.
Outcome finishAndWait(std::unique_ptr<Recorder> recorder)
{
    auto promise = std::make_shared<std::promise<Outcome>>();
    auto future = promise->get_future();
    recorder->finish([promise](bool success, std::optional<RecorderError> error) {
        promise->set_value({success, std::move(error)});
    });
    recorder.reset(); // the channel lets go at once; the writer finishes on its own
    if (future.wait_for(std::chrono::seconds(kFinishTimeoutSeconds)) != std::future_status::ready) {
        ADD_FAILURE() << "the recorder did not finish in time";
        return {};
    }
    return future.get();
}

// A stereo packet of frameCount sample frames, every sample set to value.
QByteArray audioPacket(int64_t frameCount, int16_t value)
{
    QByteArray bytes(qsizetype(frameCount) * 4, Qt::Uninitialized);
    auto* samples = reinterpret_cast<int16_t*>(bytes.data());
    for (int64_t i = 0; i < frameCount * 2; ++i) {
        samples[i] = value;
    }
    return bytes;
}

// A flat grey picture whose level says which frame it is: 16 + its frame position.
PixelBufferRef levelFrame(int64_t position)
{
    PixelBufferRef frame = PixelBufferRef::makeStandalone(kWidth, kHeight);
    frame->fill(uint8_t(16 + position), 128, 128);
    return frame;
}

// After the frame numbered `fed` of a take: gives the encoder time, as a real card would, and never runs far
// ahead of it on a busy machine (the writer's queues hold a few frames and a few dozen sound packets).
void keepPace(const Recorder& recorder, int64_t fed)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kFinishTimeoutSeconds);
    while (fed - recorder.framesEncoded() > kFeedAhead && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Waits until the encoder has handed `frames` frames to the file: a fragment of them is then on the disk.
bool waitEncoded(const Recorder& recorder, int64_t frames)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kFinishTimeoutSeconds);
    while (recorder.framesEncoded() < frames && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return recorder.framesEncoded() >= frames;
}

// Feeds frames at 29.97 from stream time start (in the 30000 scale) with matching 48 kHz audio; with
// levels, each picture is the level frame of its position.
int64_t feed(Recorder& recorder, int frames, int64_t startValue = 0, int16_t audioValue = 1000, bool levels = false)
{
    int64_t audioFrames = 0;
    for (int i = 0; i < frames; ++i) {
        const int64_t videoTime = startValue + int64_t(i) * 1001;
        recorder.appendVideo(levels ? levelFrame(videoTime / 1001) : makeNoisyFrame(kWidth, kHeight, uint32_t(i)),
                             MediaTime(videoTime, 30000));
        const MediaTime audioTime = MediaTime(videoTime, 30000).convertScale(kAudioScale);
        const int64_t nextAudio = MediaTime(videoTime + 1001, 30000).convertScale(kAudioScale).value;
        const int64_t count = nextAudio - audioTime.value;
        recorder.appendAudio(audioPacket(count, audioValue), count, audioTime);
        audioFrames += count;
        keepPace(recorder, i);
    }
    return audioFrames;
}

// The part of a movie that reached the disk as whole fragments: its whole top-level boxes up to the last
// whole media box (an index box whose media never followed is left out). The bytes' length, or 0 when
// not one fragment is whole yet.
qint64 wholeFragmentsPrefix(const QString& path, const QString& copyTo)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray data = file.readAll();
    const MovieLayout layout = readMovieLayout(path);
    qint64 end = 0;
    qint64 wholeEnd = 0;
    for (const QByteArray& type : layout.topLevel) {
        end += qFromBigEndian<quint32>(data.constData() + end);
        wholeEnd = type == "mdat" ? end : wholeEnd;
    }
    QFile copy(copyTo);
    if (!layout.topLevel.contains("moov") || wholeEnd == 0 || !copy.open(QIODevice::WriteOnly)) {
        return 0;
    }
    copy.write(data.left(wholeEnd));
    return wholeEnd;
}

// Runs the crash helper on path with arguments, kills it once it said `killAfter` (when given), and
// waits for it to end.
QByteArray runHelper(const QString& path, const QStringList& arguments, const QByteArray& killAfter = {})
{
    QProcess helper;
    helper.start(QStringLiteral(TK_RECORDER_CRASH_HELPER), QStringList{path} + arguments);
    if (!helper.waitForStarted(10000)) {
        return {};
    }
    QByteArray said;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (helper.state() != QProcess::NotRunning && std::chrono::steady_clock::now() < deadline) {
        helper.waitForReadyRead(200);
        said += helper.readAllStandardOutput();
        if (!killAfter.isEmpty() && said.contains(killAfter)) {
            ::kill(pid_t(helper.processId()), SIGKILL);
            break;
        }
    }
    helper.waitForFinished(10000);
    return said + helper.readAllStandardOutput();
}

class RecorderTest : public ::testing::Test {
protected:
    QString pathFor(const QString& name) const { return m_dir.filePath(name); }

    std::unique_ptr<Recorder> open(const QString& name, ProResProfile profile = ProResProfile::Proxy,
                                   FrameRate rate = kRate2997, Timecode timecode = {1, 0, 0, 0, false},
                                   ProResEncoder encoder = defaultProResEncoder())
    {
        RecorderError error;
        // A queue deep enough that a busy machine never drops a frame of these short takes.
        RecorderTuning tuning;
        tuning.videoQueueFrames = kTestQueueFrames;
        tuning.encoder = encoder;
        auto recorder = Recorder::create(pathFor(name), kWidth, kHeight, rate, timecode, profile, &error, tuning);
        EXPECT_TRUE(recorder) << error.message.toStdString();
        return recorder;
    }

    QTemporaryDir m_dir;
};

TEST_F(RecorderTest, WritesProResPcmAndTimecodeTracksForEveryFlavourAndEncoder)
{
    // Our encoder and prores_ks (the fallback) write the same kind of movie.
    for (const auto& [encoder, encoderName] : {std::pair{ProResEncoder::Builtin, "builtin"}, std::pair{ProResEncoder::Kostya, "prores_ks"}})
    for (const ProResProfile profile : {ProResProfile::Proxy, ProResProfile::LT, ProResProfile::Standard,
                                        ProResProfile::HQ, ProResProfile::FourFourFourFour}) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(encoderName, proResFourCC(profile)).toStdString());
        const QString name = QStringLiteral("take_%1_%2.mov").arg(encoderName, proResFourCC(profile));
        auto recorder = open(name, profile, kRate2997, {1, 0, 0, 0, false}, encoder);
        ASSERT_TRUE(recorder);
        feed(*recorder, 10);
        EXPECT_EQ(recorder->framesWritten(), 10);
        EXPECT_EQ(recorder->droppedFrames(), 0);
        const Outcome outcome = finishAndWait(std::move(recorder));
        ASSERT_TRUE(outcome.success) << (outcome.error ? outcome.error->message.toStdString() : "");

        const QJsonObject probe = probeMovie(pathFor(name), true);
        ASSERT_EQ(probe.value("streams").toArray().size(), 3);
        const QJsonObject video = streamOfType(probe, "video");
        EXPECT_EQ(video.value("codec_name").toString(), "prores");
        EXPECT_EQ(video.value("codec_tag_string").toString(), proResFourCC(profile));
        EXPECT_EQ(video.value("width").toInt(), kWidth);
        EXPECT_EQ(video.value("height").toInt(), kHeight);
        EXPECT_EQ(video.value("color_primaries").toString(), "bt709");
        EXPECT_EQ(video.value("color_transfer").toString(), "bt709");
        EXPECT_EQ(video.value("color_space").toString(), "bt709");
        if (encoder == ProResEncoder::Builtin) {
            EXPECT_EQ(video.value("field_order").toString(), "progressive");
            EXPECT_EQ(decodeErrors(pathFor(name)), "");
        }
        EXPECT_EQ(video.value("avg_frame_rate").toString(), "30000/1001");
        EXPECT_EQ(video.value("nb_read_frames").toString(), "10");
        const QJsonObject audio = streamOfType(probe, "audio");
        EXPECT_EQ(audio.value("codec_name").toString(), "pcm_s16le");
        EXPECT_EQ(audio.value("sample_rate").toString(), "48000");
        EXPECT_EQ(audio.value("channels").toInt(), 2);
        EXPECT_EQ(audio.value("channel_layout").toString(), "stereo");
        const QJsonObject timecode = streamOfType(probe, "data");
        EXPECT_EQ(timecode.value("codec_tag_string").toString(), "tmcd");
        EXPECT_EQ(timecode.value("tags").toObject().value("timecode").toString(), "01:00:00:00");
    }
}

TEST_F(RecorderTest, CountsFramePositionsAndRefusedFrames)
{
    const FrameRate rate{1001, 24000};
    auto recorder = open("counting.mov", ProResProfile::Proxy, rate);
    ASSERT_TRUE(recorder);
    recorder->appendVideo(makeNoisyFrame(kWidth, kHeight, 1), MediaTime(0, 24000));
    EXPECT_EQ(recorder->framesWritten(), 1);
    // A frame the writer cannot take (here: another size) is refused: still a frame position.
    recorder->appendVideo(makeNoisyFrame(kWidth * 2, kHeight, 2), MediaTime(1001, 24000));
    EXPECT_EQ(recorder->framesWritten(), 2);
    EXPECT_EQ(recorder->droppedFrames(), 1);
    recorder->appendVideo(makeNoisyFrame(kWidth, kHeight, 3), MediaTime(2002, 24000));
    EXPECT_EQ(recorder->framesWritten(), 3);
    EXPECT_EQ(recorder->droppedFrames(), 1);
    ASSERT_TRUE(finishAndWait(std::move(recorder)).success);
    EXPECT_EQ(streamOfType(probeMovie(pathFor("counting.mov"), true), "video").value("nb_read_frames").toString(), "2");
}

TEST_F(RecorderTest, DropsFramesWhoseStreamTimeDoesNotMoveForward)
{
    auto recorder = open("backwards.mov");
    ASSERT_TRUE(recorder);
    const int64_t times[] = {0, 1001, 1001, 500, 2002, 3003};
    for (int64_t t : times) {
        recorder->appendVideo(makeNoisyFrame(kWidth, kHeight, uint32_t(t)), MediaTime(t, 30000));
    }
    EXPECT_EQ(recorder->framesWritten(), 4);
    EXPECT_EQ(recorder->droppedFrames(), 2);
    const Outcome outcome = finishAndWait(std::move(recorder));
    ASSERT_TRUE(outcome.success) << (outcome.error ? outcome.error->message.toStdString() : "");
    EXPECT_EQ(streamOfType(probeMovie(pathFor("backwards.mov"), true), "video").value("nb_read_frames").toString(), "4");
}

struct TimecodeCase {
    const char* name;
    FrameRate rate;
    Timecode start;
    QByteArray sample;
    uint32_t flags;
    uint8_t quanta;
    const char* probed;
};

TEST_F(RecorderTest, WritesTheStartTimecodeSampleAndFlags)
{
    const TimecodeCase cases[] = {
        {"drop-frame 29.97", {1001, 30000}, {1, 0, 0, 0, true}, QByteArray::fromHex("0001a574"), 0x3, 30, "01:00:00;00"},
        {"non-drop 29.97", {1001, 30000}, {1, 0, 0, 0, false}, QByteArray::fromHex("0001a5e0"), 0x2, 30, "01:00:00:00"},
        {"drop-frame 59.94", {1001, 60000}, {0, 10, 0, 4, true}, QByteArray::fromHex("00008c80"), 0x3, 60, nullptr},
        {"25 fps", {1, 25}, {10, 0, 0, 12, false}, QByteArray::fromHex("000dbbac"), 0x2, 25, "10:00:00:12"},
        {"23.976", {1001, 24000}, {23, 59, 59, 23, false}, QByteArray::fromHex("001fa3ff"), 0x2, 24, "23:59:59:23"},
    };
    for (const TimecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("%1.mov").arg(QString::fromLatin1(c.name).replace(' ', '_'));
        auto recorder = open(name, ProResProfile::Proxy, c.rate, c.start);
        ASSERT_TRUE(recorder);
        for (int i = 0; i < 3; ++i) {
            recorder->appendVideo(makeNoisyFrame(kWidth, kHeight, uint32_t(i)), MediaTime(100000 + i * c.rate.frameDuration, c.rate.timeScale));
        }
        ASSERT_TRUE(finishAndWait(std::move(recorder)).success);
        const auto track = readTimecodeTrack(pathFor(name));
        ASSERT_TRUE(track);
        EXPECT_EQ(track->sample.toHex(), c.sample.toHex());
        EXPECT_EQ(track->flags, c.flags);
        EXPECT_EQ(track->frameQuanta, c.quanta);
        EXPECT_EQ(uint64_t(track->frameDuration) * uint64_t(c.rate.timeScale), uint64_t(track->timeScale) * uint64_t(c.rate.frameDuration));
        if (c.probed) {
            const QJsonObject timecode = streamOfType(probeMovie(pathFor(name)), "data");
            EXPECT_EQ(timecode.value("tags").toObject().value("timecode").toString(), c.probed);
        }
    }
}

TEST_F(RecorderTest, AudioBeforeTheFirstFrameIsNotInTheMovie)
{
    auto recorder = open("early_audio.mov");
    ASSERT_TRUE(recorder);
    const int64_t videoStart = 30030; // 1.001 s in the 30000 scale: the zero point of both tracks
    // Half a second of loud sound before the first frame, up to just before it.
    for (int i = 0; i < 15; ++i) {
        const MediaTime t = MediaTime(videoStart - 15015 + i * 1001, 30000).convertScale(kAudioScale);
        recorder->appendAudio(audioPacket(1601, 20000), 1601, t);
    }
    feed(*recorder, 30, videoStart, 1000);
    ASSERT_TRUE(finishAndWait(std::move(recorder)).success);
    const std::vector<int16_t> samples = decodeAudio(pathFor("early_audio.mov"));
    ASSERT_FALSE(samples.empty());
    EXPECT_EQ(samples.front(), 1000);
    EXPECT_EQ(std::count(samples.begin(), samples.end(), int16_t(20000)), 0);
    // 30 frames of 29.97 are 48048 sample frames.
    EXPECT_NEAR(double(samples.size()) / 2, 48048, 2);
}

TEST_F(RecorderTest, AudioGapIsPaddedAndOverlapTrimmedSoSoundStaysInSync)
{
    auto recorder = open("gap.mov");
    ASSERT_TRUE(recorder);
    constexpr int64_t kPacket = 1600; // 1/30 s
    // 1 s of sound, 1 s of nothing (signal lost), then sound again at exactly 2 s, with one packet sent
    // twice (an overlap) at 2.5 s.
    for (int i = 0; i < 90; ++i) {
        recorder->appendVideo(makeNoisyFrame(kWidth, kHeight, uint32_t(i)), MediaTime(int64_t(i) * 1001, 30000));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (int i = 0; i < 30; ++i) {
        recorder->appendAudio(audioPacket(kPacket, 1000), kPacket, MediaTime(i * kPacket, kAudioScale));
    }
    for (int i = 0; i < 30; ++i) {
        const int64_t at = 2 * kAudioScale + i * kPacket;
        recorder->appendAudio(audioPacket(kPacket, 3000), kPacket, MediaTime(at, kAudioScale));
        if (i == 15) {
            recorder->appendAudio(audioPacket(kPacket, 3000), kPacket, MediaTime(at, kAudioScale));
        }
    }
    ASSERT_TRUE(finishAndWait(std::move(recorder)).success);
    const std::vector<int16_t> samples = decodeAudio(pathFor("gap.mov"));
    ASSERT_EQ(samples.size(), size_t(3 * kAudioScale * 2));
    EXPECT_EQ(samples[(kAudioScale - 1) * 2], 1000);
    EXPECT_EQ(samples[kAudioScale * 2], 0);
    EXPECT_EQ(samples[(2 * kAudioScale - 1) * 2], 0);
    EXPECT_EQ(samples[2 * kAudioScale * 2], 3000);
    EXPECT_EQ(samples.back(), 3000);
}

TEST_F(RecorderTest, SoundThatBeginsLateIsInTheFinishedMovieAfterSilence)
{
    auto recorder = open("late_sound.mov");
    ASSERT_TRUE(recorder);
    // Picture for 5 s; sound only from 2.5 s on (a camera whose audio came up late): silence before it.
    for (int i = 0; i < 150; ++i) {
        recorder->appendVideo(makeNoisyFrame(kWidth, kHeight, uint32_t(i)), MediaTime(int64_t(i) * 1001, 30000));
        if (i >= 75) {
            recorder->appendAudio(audioPacket(1600, 1000), 1600, MediaTime(int64_t(i) * 1600, kAudioScale));
        }
        keepPace(*recorder, i);
    }
    ASSERT_TRUE(finishAndWait(std::move(recorder)).success);
    const QString path = pathFor("late_sound.mov");
    const auto audio = readMovieLayout(path).track("soun");
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->samples, 150u * 1600);
    EXPECT_EQ(decodeErrors(path), "");
    const std::vector<int16_t> samples = decodeAudio(path);
    ASSERT_EQ(samples.size(), size_t(150 * 1600 * 2));
    EXPECT_EQ(samples[75 * 1600 * 2 - 2], 0);
    EXPECT_EQ(samples[75 * 1600 * 2], 1000);
}

TEST_F(RecorderTest, AudioFrameCountIsClampedToTheBytesPresent)
{
    auto recorder = open("short_audio.mov");
    ASSERT_TRUE(recorder);
    recorder->appendVideo(makeNoisyFrame(kWidth, kHeight, 1), MediaTime(0, 30000));
    // Says 1601 frames, holds 800 (and a stray byte).
    recorder->appendAudio(audioPacket(800, 1000) + QByteArray(1, 'x'), 1601, MediaTime(0, kAudioScale));
    ASSERT_TRUE(finishAndWait(std::move(recorder)).success);
    const std::vector<int16_t> samples = decodeAudio(pathFor("short_audio.mov"));
    EXPECT_EQ(samples.size(), size_t(800 * 2));
    EXPECT_EQ(std::count(samples.begin(), samples.end(), int16_t(1000)), 1600);
}

TEST_F(RecorderTest, FinishingWithoutAFrameLeavesNoFile)
{
    auto recorder = open("empty.mov");
    ASSERT_TRUE(recorder);
    ASSERT_TRUE(QFile::exists(pathFor("empty.mov")));
    recorder->appendAudio(audioPacket(1601, 1000), 1601, MediaTime(0, kAudioScale));
    bool called = false;
    recorder->finish([&](bool success, std::optional<RecorderError> error) {
        called = true; // at once, on this thread
        EXPECT_FALSE(success);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message, QStringLiteral("기록된 프레임이 없습니다"));
    });
    EXPECT_TRUE(called);
    EXPECT_FALSE(QFile::exists(pathFor("empty.mov")));
}

TEST_F(RecorderTest, ReplacesAnExistingFile)
{
    QFile old(pathFor("again.mov"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(100000, 'x'));
    old.close();
    auto recorder = open("again.mov");
    ASSERT_TRUE(recorder);
    feed(*recorder, 3);
    ASSERT_TRUE(finishAndWait(std::move(recorder)).success);
    QFile movie(pathFor("again.mov"));
    ASSERT_TRUE(movie.open(QIODevice::ReadOnly));
    EXPECT_EQ(movie.read(8).mid(4), "ftyp");
    EXPECT_FALSE(movie.readAll().contains(QByteArray(64, 'x')));
    EXPECT_EQ(streamOfType(probeMovie(pathFor("again.mov"), true), "video").value("nb_read_frames").toString(), "3");
}

TEST_F(RecorderTest, CreationFailuresSayWhy)
{
    RecorderError error;
    // A rate whose nominal value is 0 has no timecode format.
    EXPECT_FALSE(Recorder::create(pathFor("rate.mov"), kWidth, kHeight, FrameRate{1000, 1}, {}, ProResProfile::Standard, &error));
    EXPECT_EQ(error.message, QStringLiteral("타임코드 포맷을 만들 수 없습니다"));
    EXPECT_FALSE(Recorder::create(pathFor("size.mov"), 0, kHeight, kRate2997, {}, ProResProfile::Standard, &error));
    EXPECT_EQ(error.message, QStringLiteral("녹화 트랙을 추가할 수 없습니다"));
    EXPECT_FALSE(Recorder::create(pathFor("missing/folder/take.mov"), kWidth, kHeight, kRate2997, {}, ProResProfile::Standard, &error));
    EXPECT_TRUE(error.message.startsWith(QStringLiteral("파일을 만들 수 없습니다: take.mov"))) << error.message.toStdString();
}

TEST_F(RecorderTest, TheMovieIsClosedByTheWriterBeforeItsCompletionWhoeverLetsGoLast)
{
    // A disk may keep a close waiting: the writer's thread closes the movie, never the one that drops the
    // recorder last (a channel's work queue).
    auto recorder = open("closed.mov");
    ASSERT_TRUE(recorder);
    const QString path = QFileInfo(pathFor("closed.mov")).canonicalFilePath();
    ASSERT_FALSE(path.isEmpty());
    feed(*recorder, 3);
    auto promise = std::make_shared<std::promise<QStringList>>();
    auto future = promise->get_future();
    recorder->finish([promise, path](bool, std::optional<RecorderError>) {
        QStringList open; // the descriptors of the process that still name the movie
        for (const QFileInfo& fd : QDir("/proc/self/fd").entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
            if (fd.symLinkTarget() == path) {
                open << fd.fileName();
            }
        }
        promise->set_value(open);
    });
    ASSERT_EQ(future.wait_for(std::chrono::seconds(kFinishTimeoutSeconds)), std::future_status::ready);
    EXPECT_EQ(future.get(), QStringList());
    recorder.reset();
}

TEST_F(RecorderTest, StartsOnADiskThatTakesNoWriteLeaveNoFile)
{
    // A file size limit of nothing in a child process stands in for a failing disk: every start fails.
    const QString folder = pathFor("failing");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString said = QString::fromUtf8(runHelper(folder, {QStringLiteral("starts"), QStringLiteral("10")})).trimmed();
    EXPECT_EQ(said, "refused 10");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(RecorderTest, FinishedTakeIsARegularMovieOfTheWholeTake)
{
    // 5 s: three fragments while recording, then one movie box for all of it.
    auto recorder = open("whole.mov", ProResProfile::Proxy, kRate2997, {1, 0, 0, 0, true});
    ASSERT_TRUE(recorder);
    const int64_t audioFrames = feed(*recorder, 150, 0, 1000, true);
    const Outcome outcome = finishAndWait(std::move(recorder));
    ASSERT_TRUE(outcome.success) << (outcome.error ? outcome.error->message.toStdString() : "");
    const QString path = pathFor("whole.mov");

    const MovieLayout layout = readMovieLayout(path);
    EXPECT_FALSE(layout.endsInsideABox);
    EXPECT_EQ(layout.count("moov"), 1);
    EXPECT_EQ(layout.count("moof"), 0);
    EXPECT_EQ(layout.count("mfra"), 0);
    EXPECT_GE(layout.count("mdat"), 3); // the media stayed where the fragments put it
    const auto video = layout.track("vide");
    const auto audio = layout.track("soun");
    const auto timecode = layout.track("tmcd");
    ASSERT_TRUE(video && audio && timecode);
    EXPECT_EQ(video->samples, 150u);
    EXPECT_EQ(video->duration * 30000, uint64_t(150) * 1001 * video->timeScale);
    EXPECT_EQ(audio->samples, uint64_t(audioFrames));
    EXPECT_EQ(audio->duration * video->timeScale, video->duration * audio->timeScale);
    EXPECT_EQ(timecode->samples, 1u);
    EXPECT_EQ(timecode->duration * video->timeScale, video->duration * timecode->timeScale);
    // The movie's duration, rounded up to its own time scale.
    EXPECT_EQ(layout.movieDuration, (uint64_t(150) * 1001 * layout.movieTimeScale + 29999) / 30000);

    const QJsonObject probe = probeMovie(path, true);
    const QJsonObject probedVideo = streamOfType(probe, "video");
    EXPECT_EQ(probedVideo.value("nb_read_frames").toString(), "150");
    EXPECT_EQ(probedVideo.value("duration").toString(), "5.005000");
    EXPECT_EQ(streamOfType(probe, "data").value("tags").toObject().value("timecode").toString(), "01:00:00;00");
    EXPECT_EQ(probe.value("format").toObject().value("duration").toString(), "5.005000");
    int decoded = 0;
    EXPECT_EQ(decodeErrors(path, &decoded), "");
    EXPECT_EQ(decoded, 150);
    const auto track = readTimecodeTrack(path);
    ASSERT_TRUE(track);
    EXPECT_EQ(track->flags, 0x3u);
    EXPECT_EQ(track->sample.toHex(), "0001a574");
    // Seeking lands on the frame written there, in each fragment.
    for (int frame : {10, 75, 140}) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(lumaAfterSeeking(path, frame * 1001 / 30000.0), 16 + frame);
    }
}

TEST_F(RecorderTest, FileRenamedWhileRecordingIsStillFinished)
{
    auto recorder = open("before.mov", ProResProfile::Proxy, kRate2997, {1, 0, 0, 0, true});
    ASSERT_TRUE(recorder);
    feed(*recorder, 70);
    ASSERT_TRUE(QFile::rename(pathFor("before.mov"), pathFor("after.mov")));
    feed(*recorder, 70, 70 * 1001);
    ASSERT_TRUE(finishAndWait(std::move(recorder)).success);
    EXPECT_FALSE(QFile::exists(pathFor("before.mov")));
    EXPECT_EQ(streamOfType(probeMovie(pathFor("after.mov"), true), "video").value("nb_read_frames").toString(), "140");
    const MovieLayout layout = readMovieLayout(pathFor("after.mov"));
    EXPECT_EQ(layout.count("moov"), 1);
    EXPECT_EQ(layout.count("moof"), 0);
    const auto track = readTimecodeTrack(pathFor("after.mov"));
    ASSERT_TRUE(track);
    EXPECT_EQ(track->flags, 0x3u);
}

TEST_F(RecorderTest, GapsInStreamTimesAreDroppedFramesAndTheLastPictureIsHeld)
{
    auto recorder = open("gaps.mov");
    ASSERT_TRUE(recorder);
    // Frames 3 and 4 never came; frame 7 came without a stream time.
    for (int64_t position : {0, 1, 2, 5, 6, -1, 8}) {
        recorder->appendVideo(levelFrame(std::max<int64_t>(position, 0)),
                              position < 0 ? MediaTime() : MediaTime(position * 1001, 30000));
    }
    EXPECT_EQ(recorder->framesWritten(), 9);
    EXPECT_EQ(recorder->droppedFrames(), 3);
    Recorder* raw = recorder.get();
    auto promise = std::make_shared<std::promise<std::pair<int64_t, int64_t>>>();
    auto future = promise->get_future();
    raw->finish([promise, raw](bool, std::optional<RecorderError>) {
        promise->set_value({raw->framesInFile(), raw->lengthInFile()});
    });
    ASSERT_EQ(future.wait_for(std::chrono::seconds(kFinishTimeoutSeconds)), std::future_status::ready);
    const auto [framesInFile, lengthInFile] = future.get();
    recorder.reset();
    EXPECT_EQ(framesInFile, 6);
    EXPECT_EQ(lengthInFile, 9);
    const QString path = pathFor("gaps.mov");
    EXPECT_EQ(streamOfType(probeMovie(path, true), "video").value("nb_read_frames").toString(), "6");
    const auto video = readMovieLayout(path).track("vide");
    ASSERT_TRUE(video);
    EXPECT_EQ(video->duration * 30000, uint64_t(9) * 1001 * video->timeScale);
    // Frame 2 is held over the gap (the track lasts 9 frames): the frames after it keep their times.
    EXPECT_EQ(lumaAfterSeeking(path, 5 * 1001 / 30000.0), 16 + 5);
    EXPECT_EQ(lumaAfterSeeking(path, 8 * 1001 / 30000.0), 16 + 8);
}

TEST_F(RecorderTest, TakeOfAWriterKilledWhileRecordingDecodesUpToItsLastWholeFragment)
{
    // 150 frames are fed (5 s) in fragments of 2 s; the writer is killed at several moments.
    const QByteArray moments[] = {"fed 30\n", "fed 90\n", "fed 140\n", "ready"};
    for (const QByteArray& moment : moments) {
        SCOPED_TRACE(moment.toStdString());
        const QString path = pathFor(QStringLiteral("killed_%1.mov").arg(QString::fromLatin1(moment.trimmed()).replace(' ', '_')));
        const QByteArray said = runHelper(path, {}, moment);
        ASSERT_TRUE(said.contains(moment)) << said.toStdString();

        // Every box is whole but possibly the last one, cut by the kill.
        const MovieLayout layout = readMovieLayout(path);
        for (const QByteArray& type : layout.topLevel) {
            EXPECT_TRUE(QList<QByteArray>({"ftyp", "moov", "mdat", "moof"}).contains(type)) << type.toStdString();
        }
        const QString whole = path + QStringLiteral(".whole.mov");
        if (wholeFragmentsPrefix(path, whole) == 0) {
            continue; // killed before the first fragment: nothing to play yet
        }
        int decoded = 0;
        EXPECT_EQ(decodeErrors(whole, &decoded), "");
        EXPECT_GE(decoded, kFirstFragmentFrames);
        if (moment == "ready") {
            // Nothing was being written when it died: both closed fragments had reached the file whole.
            EXPECT_FALSE(layout.endsInsideABox);
            EXPECT_EQ(decodeErrors(path), "");
            EXPECT_GE(decoded, kFirstFragmentFrames + 60);
            EXPECT_LT(decoded, 150);
            const auto track = readTimecodeTrack(path);
            ASSERT_TRUE(track);
            EXPECT_EQ(track->flags, 0x3u); // fixed as soon as the movie box was on disk
        }
    }
}

TEST_F(RecorderTest, TakeKilledWhileFinishingStillDecodes)
{
    const char* steps[] = {"0", "1", "2"}; // movie box appended; old boxes hidden; fragments freed
    for (const char* step : steps) {
        SCOPED_TRACE(step);
        const QString path = pathFor(QStringLiteral("finishing_%1.mov").arg(step));
        runHelper(path, {QStringLiteral("killat"), QString::fromLatin1(step)});
        int decoded = 0;
        EXPECT_EQ(decodeErrors(path, &decoded), "");
        EXPECT_EQ(decoded, 150);
        const QJsonObject probe = probeMovie(path);
        EXPECT_EQ(streamOfType(probe, "data").value("tags").toObject().value("timecode").toString(), "01:00:00;00");
        EXPECT_EQ(lumaAfterSeeking(path, 100 * 1001 / 30000.0), 16 + 100);
    }
    const MovieLayout finished = readMovieLayout(pathFor("finishing_2.mov"));
    EXPECT_EQ(finished.count("moov"), 1);
    EXPECT_EQ(finished.count("moof"), 0);
}

TEST_F(RecorderTest, FullDiskFailsTheTakeButKeepsWhatReachedTheDisk)
{
    // A file size limit in a child process stands in for a disk that fills up mid-take (~1 MB unlimited).
    const QString path = pathFor("full.mov");
    const QString said = QString::fromUtf8(runHelper(path, {QStringLiteral("full"), QStringLiteral("500000")})).trimmed();
    const QStringList words = said.split(u' ');
    ASSERT_GE(words.size(), 4) << said.toStdString();
    EXPECT_EQ(words[0], "finished");
    EXPECT_EQ(words[1], "0"); // reported as a failure, not as success
    EXPECT_TRUE(said.contains(QStringLiteral("파일에 쓸 수 없습니다"))) << said.toStdString();
    const int framesInFile = words[2].toInt();
    EXPECT_GE(framesInFile, kFirstFragmentFrames);
    EXPECT_LT(framesInFile, 150);
    EXPECT_EQ(words[3].toInt(), framesInFile); // no frame was missing: the take's length is its frames

    // The fragment cut short is gone; what is left is a regular movie (there was room for its movie box).
    ASSERT_TRUE(QFile::exists(path));
    const MovieLayout layout = readMovieLayout(path);
    EXPECT_FALSE(layout.endsInsideABox);
    EXPECT_EQ(layout.count("moov"), 1);
    EXPECT_EQ(layout.count("moof"), 0);
    int decoded = 0;
    EXPECT_EQ(decodeErrors(path, &decoded), "");
    EXPECT_EQ(decoded, framesInFile);
}

TEST_F(RecorderTest, FullDiskWithoutRoomForTheMovieBoxKeepsTheFragmentsAsTheyAre)
{
    // The same take twice: once with room to spare, to learn where its second fragment ends (the encoder
    // gives the same bytes for the same pictures), then on a disk that is full a few bytes after it.
    const QString roomy = pathFor("roomy.mov");
    ASSERT_TRUE(runHelper(roomy, {QStringLiteral("full"), QStringLiteral("100000000")}).startsWith("finished 1"));
    const MovieLayout finished = readMovieLayout(roomy);
    qint64 secondFragmentEnd = 0;
    for (int i = 0, mdats = 0; i < finished.topLevel.size() && mdats < 2; ++i) {
        mdats += finished.topLevel[i] == "mdat" && i > 0 && finished.topLevel[i - 1] == "free" ? 1 : 0;
        secondFragmentEnd = finished.ends[i];
    }
    ASSERT_GT(secondFragmentEnd, 0);

    const QString path = pathFor("no_room.mov");
    const QString said = QString::fromUtf8(runHelper(path, {QStringLiteral("full"), QString::number(secondFragmentEnd + 100)}));
    const QStringList words = said.trimmed().split(u' ');
    ASSERT_GE(words.size(), 4) << said.toStdString();
    EXPECT_EQ(words[0], "finished");
    EXPECT_EQ(words[1], "0");
    // The disk filled up while the last fragment was written at the end of the take.
    EXPECT_TRUE(said.contains(QStringLiteral("파일에 쓸 수 없습니다")) || said.contains(QStringLiteral("파일을 마무리할 수 없습니다")))
        << said.toStdString();
    const int framesInFile = words[2].toInt();
    EXPECT_GE(framesInFile, kFirstFragmentFrames + 60);
    EXPECT_LT(framesInFile, 150);

    // The bytes of the third fragment that fit are gone, the movie box did not fit: the first two
    // fragments are left as they were written, and play.
    EXPECT_EQ(QFileInfo(path).size(), secondFragmentEnd);
    const MovieLayout layout = readMovieLayout(path);
    EXPECT_FALSE(layout.endsInsideABox);
    EXPECT_EQ(layout.topLevel, (QList<QByteArray>{"ftyp", "moov", "mdat", "moof", "mdat"}));
    int decoded = 0;
    EXPECT_EQ(decodeErrors(path, &decoded), "");
    EXPECT_EQ(decoded, framesInFile);
}


TEST_F(RecorderTest, SpaceToStartHoldsAFragmentOfNoisyPicturesInEveryFlavour)
{
    // The space a start asks for holds a whole fragment of the busiest pictures (noise) with their sound
    // and the finished movie box, in every flavour.
    for (ProResProfile profile : {ProResProfile::Proxy, ProResProfile::LT, ProResProfile::Standard,
                                  ProResProfile::HQ, ProResProfile::FourFourFourFour}) {
        SCOPED_TRACE(proResFourCC(profile));
        const QString name = QStringLiteral("space_%1.mov").arg(proResFourCC(profile));
        auto recorder = open(name, profile);
        ASSERT_TRUE(recorder);
        feed(*recorder, kFirstFragmentFrames + 2);
        ASSERT_TRUE(finishAndWait(std::move(recorder)).success);
        const qint64 used = QFileInfo(pathFor(name)).size();
        const int64_t asked = Recorder::spaceToStart(kWidth, kHeight, kRate2997, profile);
        EXPECT_GT(used, 0);
        EXPECT_LT(used, asked);
        EXPECT_LT(asked, 4 * used); // and not so much that a disk with room refuses takes
    }
}

// A disk that fills up before the first fragment reached it whole: the movie box may be there, but no media
// box behind it holds a whole frame. No file is left, and the take says that nothing was recorded.
struct CutInTheFirstFragment {
    const char* name;
    int bytes; // the disk is full after this many bytes of the file
};

class RecorderFirstFragmentTest : public RecorderTest, public ::testing::WithParamInterface<CutInTheFirstFragment> {};

TEST_P(RecorderFirstFragmentTest, LeavesNoFileAndSaysNothingWasRecorded)
{
    const QString path = pathFor(QStringLiteral("first_%1.mov").arg(GetParam().bytes));
    const QString said = QString::fromUtf8(runHelper(path, {QStringLiteral("full"), QString::number(GetParam().bytes)})).trimmed();
    const QStringList words = said.split(u' ');
    ASSERT_GE(words.size(), 4) << said.toStdString();
    EXPECT_EQ(words[0], "finished");
    EXPECT_EQ(words[1], "0");
    EXPECT_EQ(words[2], "0"); // frames in the file
    EXPECT_EQ(words[3], "0"); // its length
    EXPECT_TRUE(said.contains(QStringLiteral("기록된 프레임이 없습니다 (파일에 쓸 수 없습니다"))) << said.toStdString();
    EXPECT_FALSE(QFile::exists(path));
}

INSTANTIATE_TEST_SUITE_P(Cuts, RecorderFirstFragmentTest,
                         ::testing::Values(CutInTheFirstFragment{"InsideTheMovieBox", 3000},
                                           CutInTheFirstFragment{"JustAfterTheMovieBox", 20000},
                                           CutInTheFirstFragment{"InsideTheFirstMediaBox", 200000}),
                         [](const auto& info) { return std::string(info.param.name); });

// The finaliser on its own, on a take's file as a disk that filled up left it: the first movie box lists the
// first fragment's samples before their media box is on the disk, so a file whose header fits but whose
// first media box does not is a header of samples that are not there. The writer's own count is not asked.
TEST_F(RecorderTest, FinalisingCountsTheFirstFragmentsSamplesOnlyWhereTheirMediaBoxReachedTheDisk)
{
    const QString fragmented = pathFor("fragmented.mov");
    ASSERT_TRUE(runHelper(fragmented, {}, "ready").contains("ready"));
    const MovieLayout layout = readMovieLayout(fragmented);
    ASSERT_GE(layout.topLevel.size(), 5);
    ASSERT_EQ(layout.topLevel.mid(0, 5), (QList<QByteArray>{"ftyp", "moov", "mdat", "moof", "mdat"}));
    const qint64 mediaStart = layout.ends[1];
    const qint64 mediaEnd = layout.ends[2];
    const auto firstVideo = layout.track("vide");
    ASSERT_TRUE(firstVideo);
    ASSERT_GE(firstVideo->samples, uint64_t(kFirstFragmentFrames)); // listed by the first movie box
    QFile whole(fragmented);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();

    struct Cut {
        const char* name;
        qint64 at;
        int64_t samples; // video samples the finaliser counts; 0: no movie
    };
    const Cut cuts[] = {
        {"the first media box's header only", mediaStart + 16, 0},
        {"halfway through the first media box", (mediaStart + mediaEnd) / 2, 0},
        {"one byte short of the first media box", mediaEnd - 1, 0},
        {"inside the second fragment's index", mediaEnd + 40, int64_t(firstVideo->samples)},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.name);
        const QString path = pathFor(QStringLiteral("cut_%1.mov").arg(cut.at));
        {
            QFile copy(path);
            ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
            ASSERT_EQ(copy.write(bytes.left(cut.at)), cut.at);
        }
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const FinalizedMovie movie = finalizeFragmentedMovie(fd, 0x3);
        ::close(fd);
        EXPECT_TRUE(movie.movieBoxFound);
        EXPECT_FALSE(movie.unreadable) << movie.error.toStdString();
        EXPECT_EQ(movie.hasMovie, cut.samples > 0);
        EXPECT_EQ(movie.videoSamples, cut.samples);
        if (cut.samples == 0) {
            EXPECT_FALSE(movie.regular);
            EXPECT_EQ(movie.error.toStdString(), "기록된 프레임이 없습니다");
            EXPECT_LE(QFileInfo(path).size(), cut.at); // no movie box was added for samples that are not there
        } else {
            EXPECT_TRUE(movie.regular) << movie.error.toStdString();
            int decoded = 0;
            EXPECT_EQ(decodeErrors(path, &decoded), "");
            EXPECT_EQ(decoded, cut.samples);
        }
    }
}

TEST_F(RecorderTest, FileDeletedWhileRecordingIsReportedAndNotCountedAsAMovie)
{
    auto recorder = open("deleted.mov");
    ASSERT_TRUE(recorder);
    feed(*recorder, 70);
    ASSERT_TRUE(waitEncoded(*recorder, 70)) << "the first fragment never reached the file";
    ASSERT_TRUE(QFile::remove(pathFor("deleted.mov"))); // its folder emptied by hand, say
    feed(*recorder, 10, 70 * 1001);
    Recorder* raw = recorder.get();
    auto promise = std::make_shared<std::promise<std::tuple<bool, QString, bool, int64_t>>>();
    auto future = promise->get_future();
    raw->finish([promise, raw](bool success, std::optional<RecorderError> error) {
        promise->set_value({success, error ? error->message : QString(), raw->fileDeleted(), raw->lengthInFile()});
    });
    ASSERT_EQ(future.wait_for(std::chrono::seconds(kFinishTimeoutSeconds)), std::future_status::ready);
    const auto [success, message, deleted, length] = future.get();
    recorder.reset();
    EXPECT_FALSE(success);
    EXPECT_EQ(message, QStringLiteral("녹화 중에 파일이 지워졌습니다: deleted.mov"));
    EXPECT_TRUE(deleted);
    EXPECT_EQ(length, 80); // what the writer handed to the file, the last fragment with the trailer
    EXPECT_FALSE(QFile::exists(pathFor("deleted.mov")));
}

TEST_F(RecorderTest, FileDeletedWhileRecordingFailsTheWriterAtTheNextFragment)
{
    // Its folder deleted mid-take: the writer says so once the next fragment went in (about two seconds
    // later), so the take stops then, not when someone ends it.
    auto recorder = open("gone.mov");
    ASSERT_TRUE(recorder);
    feed(*recorder, 70);
    ASSERT_TRUE(waitEncoded(*recorder, 70)) << "the first fragment never reached the file";
    ASSERT_TRUE(QFile::remove(pathFor("gone.mov")));
    EXPECT_FALSE(recorder->hasFailed());
    feed(*recorder, 70, 70 * 1001); // past the second fragment (frame 120)
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kFinishTimeoutSeconds);
    while (!recorder->hasFailed() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(recorder->hasFailed()) << "not noticed before the take ended";
    EXPECT_EQ(recorder->failure(), QStringLiteral("녹화 중에 파일이 지워졌습니다: gone.mov"));
    EXPECT_TRUE(recorder->fileDeleted());

    // Nothing more is taken (the frames still queued when it failed are counted as the writer discards
    // them, so the count may grow by more than this one); finishing says the same, once.
    const int64_t droppedBefore = recorder->droppedFrames();
    const int64_t encodedBefore = recorder->framesEncoded();
    recorder->appendVideo(makeNoisyFrame(kWidth, kHeight, 1), MediaTime(140 * 1001, 30000));
    EXPECT_GT(recorder->droppedFrames(), droppedBefore);
    EXPECT_EQ(recorder->framesEncoded(), encodedBefore);
    const Outcome outcome = finishAndWait(std::move(recorder));
    EXPECT_FALSE(outcome.success);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->message, QStringLiteral("녹화 중에 파일이 지워졌습니다: gone.mov"));
    EXPECT_FALSE(QFile::exists(pathFor("gone.mov")));
}

} // namespace

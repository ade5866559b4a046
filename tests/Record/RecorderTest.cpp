// The movie recorder, checked on the movies it writes (ffprobe, ffmpeg and the file's own bytes).
#include "MovieProbe.h"
#include "Record/Recorder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <future>

#include <signal.h>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 180;
constexpr int kFinishTimeoutSeconds = 30;
constexpr int kTestQueueFrames = 128;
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

// Feeds frames at 29.97 from stream time start (in the 30000 scale) with matching 48 kHz audio.
void feed(Recorder& recorder, int frames, int64_t startValue = 0, int16_t audioValue = 1000)
{
    for (int i = 0; i < frames; ++i) {
        const int64_t videoTime = startValue + int64_t(i) * 1001;
        recorder.appendVideo(makeNoisyFrame(kWidth, kHeight, uint32_t(i)), MediaTime(videoTime, 30000));
        const MediaTime audioTime = MediaTime(videoTime, 30000).convertScale(kAudioScale);
        const int64_t nextAudio = MediaTime(videoTime + 1001, 30000).convertScale(kAudioScale).value;
        const int64_t count = nextAudio - audioTime.value;
        recorder.appendAudio(audioPacket(count, audioValue), count, audioTime);
        // The writer's queue holds a few frames: give the encoder time, as a real card would.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

class RecorderTest : public ::testing::Test {
protected:
    QString pathFor(const QString& name) const { return m_dir.filePath(name); }

    std::unique_ptr<Recorder> open(const QString& name, ProResCodecType codec = ProResCodecType::ProRes422Proxy,
                                   FrameRate rate = kRate2997, Timecode timecode = {1, 0, 0, 0, false})
    {
        RecorderError error;
        // A queue deep enough that a busy machine never drops a frame of these short takes.
        RecorderTuning tuning;
        tuning.videoQueueFrames = kTestQueueFrames;
        auto recorder = Recorder::create(pathFor(name), kWidth, kHeight, rate, timecode, codec, &error, tuning);
        EXPECT_TRUE(recorder) << error.message.toStdString();
        return recorder;
    }

    QTemporaryDir m_dir;
};

TEST_F(RecorderTest, WritesProResPcmAndTimecodeTracksForEveryFlavour)
{
    for (ProResCodecType codec : kAllProResCodecTypes) {
        SCOPED_TRACE(fourCC(codec));
        const QString name = QStringLiteral("take_%1.mov").arg(fourCC(codec));
        auto recorder = open(name, codec);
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
        EXPECT_EQ(video.value("codec_tag_string").toString(), fourCC(codec));
        EXPECT_EQ(video.value("width").toInt(), kWidth);
        EXPECT_EQ(video.value("height").toInt(), kHeight);
        EXPECT_EQ(video.value("color_primaries").toString(), "bt709");
        EXPECT_EQ(video.value("color_transfer").toString(), "bt709");
        EXPECT_EQ(video.value("color_space").toString(), "bt709");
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
    auto recorder = open("counting.mov", ProResCodecType::ProRes422Proxy, rate);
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
        auto recorder = open(name, ProResCodecType::ProRes422Proxy, c.rate, c.start);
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
    EXPECT_FALSE(Recorder::create(pathFor("rate.mov"), kWidth, kHeight, FrameRate{1000, 1}, {}, ProResCodecType::ProRes422, &error));
    EXPECT_EQ(error.message, QStringLiteral("타임코드 포맷을 만들 수 없습니다"));
    EXPECT_FALSE(Recorder::create(pathFor("size.mov"), 0, kHeight, kRate2997, {}, ProResCodecType::ProRes422, &error));
    EXPECT_EQ(error.message, QStringLiteral("녹화 트랙을 추가할 수 없습니다"));
    EXPECT_FALSE(Recorder::create(pathFor("missing/folder/take.mov"), kWidth, kHeight, kRate2997, {}, ProResCodecType::ProRes422, &error));
    EXPECT_TRUE(error.message.startsWith(QStringLiteral("파일을 만들 수 없습니다: take.mov"))) << error.message.toStdString();
}

TEST_F(RecorderTest, FileRenamedWhileRecordingIsStillFinished)
{
    auto recorder = open("before.mov", ProResCodecType::ProRes422Proxy, kRate2997, {1, 0, 0, 0, true});
    ASSERT_TRUE(recorder);
    feed(*recorder, 5);
    ASSERT_TRUE(QFile::rename(pathFor("before.mov"), pathFor("after.mov")));
    feed(*recorder, 5, 5 * 1001);
    ASSERT_TRUE(finishAndWait(std::move(recorder)).success);
    EXPECT_EQ(streamOfType(probeMovie(pathFor("after.mov"), true), "video").value("nb_read_frames").toString(), "10");
    const auto track = readTimecodeTrack(pathFor("after.mov"));
    ASSERT_TRUE(track);
    EXPECT_EQ(track->flags, 0x3u);
}

TEST_F(RecorderTest, TakeOfAKilledWriterDecodesUpToItsLastFragment)
{
    const QString path = pathFor("killed.mov");
    QProcess helper;
    helper.start(QStringLiteral(TK_RECORDER_CRASH_HELPER), {path});
    ASSERT_TRUE(helper.waitForStarted(10000));
    QByteArray said;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!said.contains("ready") && std::chrono::steady_clock::now() < deadline) {
        helper.waitForReadyRead(1000);
        said += helper.readAllStandardOutput();
    }
    ASSERT_TRUE(said.contains("ready")) << said.toStdString();
    ::kill(pid_t(helper.processId()), SIGKILL);
    ASSERT_TRUE(helper.waitForFinished(10000));

    // 150 frames were fed (5 s); fragments of 2 s reached the disk, the last part died with the process.
    const QJsonObject video = streamOfType(probeMovie(path, true), "video");
    EXPECT_EQ(video.value("codec_tag_string").toString(), "apcn");
    const int decoded = video.value("nb_read_frames").toString().toInt();
    EXPECT_GE(decoded, 60);
    EXPECT_LT(decoded, 150);
    const auto track = readTimecodeTrack(path);
    ASSERT_TRUE(track);
    EXPECT_EQ(track->flags, 0x3u); // fixed as soon as the movie box was on disk
}

TEST_F(RecorderTest, FullDiskFailsTheTakeButKeepsWhatReachedTheDisk)
{
    // A file size limit in a child process stands in for a disk that fills up mid-take (~1 MB unlimited).
    const QString path = pathFor("full.mov");
    QProcess helper;
    helper.start(QStringLiteral(TK_RECORDER_CRASH_HELPER), {path, QStringLiteral("full"), QStringLiteral("500000")});
    ASSERT_TRUE(helper.waitForFinished(60000));
    const QString said = QString::fromUtf8(helper.readAllStandardOutput()).trimmed();
    const QStringList words = said.split(u' ');
    ASSERT_GE(words.size(), 3) << said.toStdString();
    EXPECT_EQ(words[0], "finished");
    EXPECT_EQ(words[1], "0"); // reported as a failure, not as success
    EXPECT_TRUE(said.contains(QStringLiteral("파일에 쓸 수 없습니다"))) << said.toStdString();
    const int framesInFile = words[2].toInt();
    EXPECT_GE(framesInFile, 60);

    ASSERT_TRUE(QFile::exists(path));
    const int decoded = streamOfType(probeMovie(path, true), "video").value("nb_read_frames").toString().toInt();
    EXPECT_GE(decoded, 60);
    EXPECT_LT(decoded, 150);
}

} // namespace

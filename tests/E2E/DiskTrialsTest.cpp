// A recording disk that fills up or goes away under four cameras that roll by their flag: the session, its
// channels and the real recorder in a helper process with a small disk of its own (a tmpfs in a mount
// namespace of its own, so nothing is mounted where the rest of the machine sees it). What is left on the
// disk is judged from outside: ffmpeg and the file system.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {

constexpr int kHelperTimeoutMs = 600000; // generous: four encoders on a crowded machine

struct Said {
    int exitCode = -1;
    QStringList lines;
    QString text() const { return lines.join('\n'); }
    // The lines that begin with word, without it.
    QStringList starting(const QString& word) const
    {
        QStringList found;
        for (const QString& line : lines) {
            if (line.startsWith(word + ' ')) {
                found.append(line.mid(word.size() + 1));
            }
        }
        return found;
    }
    int frameOf(const QString& word) const
    {
        const QStringList found = starting(word);
        return found.isEmpty() ? -1 : found.first().section(' ', 0, 0).toInt();
    }
};

Said runTrial(const QString& mode, const QString& work)
{
    QProcess helper;
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start(QStringLiteral(TK_DISK_TRIALS_HELPER), {mode, work});
    Said said;
    if (!helper.waitForFinished(kHelperTimeoutMs)) {
        helper.kill();
        helper.waitForFinished(10000);
    }
    said.exitCode = helper.exitStatus() == QProcess::NormalExit ? helper.exitCode() : -1;
    said.lines = QString::fromUtf8(helper.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    return said;
}

// What ffmpeg says while decoding every stream of the movie (empty when it decodes cleanly), and the video
// frames it decoded.
QString decodeErrors(const QString& path, int* frames)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-nostdin", "-i", path, "-map", "0:v", "-f", "null", "-"});
    ffmpeg.waitForFinished(kHelperTimeoutMs);
    const QString errors = QString::fromUtf8(ffmpeg.readAllStandardError()).trimmed();
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                            "stream=nb_read_frames", "-of", "csv=p=0", path});
    probe.waitForFinished(kHelperTimeoutMs);
    *frames = QString::fromUtf8(probe.readAllStandardOutput()).trimmed().toInt();
    return errors + QString::fromUtf8(probe.readAllStandardError()).trimmed();
}

// "[A] 저장 실패: …" → "A".
QString cameraOf(const QString& message)
{
    const QRegularExpressionMatch match = QRegularExpression("^\\d+ \\[(.+?)\\] ").match(message);
    return match.hasMatch() ? match.captured(1) : QString();
}

// A take that started after the frame given was written with frames and left on the disk.
bool aTakeStartedAfter(const Said& said, int frame)
{
    const QStringList left = said.starting("left");
    for (const QString& started : said.starting("started")) {
        if (started.section(' ', 0, 0).toInt() <= frame) {
            continue;
        }
        const QString file = started.section(' ', 1);
        for (const QString& take : said.starting("take")) {
            const QStringList fields = take.split(' ');
            if (fields.size() == 4 && fields[1] == file && fields[2].toLongLong() > 0 && fields[3] == "written"
                && left.contains(QFileInfo(file).fileName())) {
                return true;
            }
        }
    }
    return false;
}

TEST(DiskTrials, AFullDiskLeavesOnlyWholeMoviesAndSaysItOncePerCameraUntilThereIsRoom)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const Said said = runTrial("full", work.path());
    ASSERT_EQ(said.exitCode, 0) << said.text().toStdString();
    ASSERT_TRUE(said.lines.contains("done")) << said.text().toStdString();

    // Every movie the disk held decodes and holds frames; every take listed as written is among them.
    const QDir kept(work.filePath("kept"));
    const QStringList movies = kept.entryList({"*.mov"}, QDir::Files);
    ASSERT_FALSE(movies.isEmpty());
    for (const QString& name : movies) {
        int frames = 0;
        EXPECT_EQ(decodeErrors(kept.filePath(name), &frames), "") << name.toStdString();
        EXPECT_GT(frames, 0) << name.toStdString();
    }
    int written = 0;
    for (const QString& take : said.starting("take")) {
        const QStringList fields = take.split(' ');
        ASSERT_EQ(fields.size(), 4) << take.toStdString();
        const bool isWritten = fields[3] == "written";
        EXPECT_EQ(movies.contains(QFileInfo(fields[1]).fileName()), isWritten) << take.toStdString();
        if (isWritten) {
            ++written;
            EXPECT_GT(fields[2].toLongLong(), 0) << take.toStdString();
        }
    }
    EXPECT_EQ(written, movies.size());

    // Once full, a camera that keeps rolling is told once that there is no room, and nothing more until
    // room is made; then the cameras record again by themselves.
    const int moved = said.frameOf("moved");
    ASSERT_GT(moved, 0) << said.text().toStdString();
    std::map<QString, int> noRoom;
    for (const QString& message : said.starting("message")) {
        if (message.section(' ', 0, 0).toInt() < moved && message.contains("저장 공간이 부족합니다")) {
            ++noRoom[cameraOf(message)];
        }
    }
    EXPECT_FALSE(noRoom.empty()) << said.text().toStdString();
    for (const auto& [camera, times] : noRoom) {
        EXPECT_EQ(times, 1) << camera.toStdString();
    }
    EXPECT_TRUE(aTakeStartedAfter(said, moved)) << "no take after room was made\n" << said.text().toStdString();
    EXPECT_NE(said.starting("warning").value(0), "none"); // the low-disk banner showed meanwhile
}

TEST(DiskTrials, ADiskFilledBetweenATakesStartAndItsFirstFragmentKeepsNoFileOfThatTakeAndRecordsOnceThereIsRoom)
{
    // The start found room; another writer then took it, leaving room for the take's header but not for
    // the media of its first fragment. The writer's header then lists frames that never reached the disk.
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const Said said = runTrial("filled", work.path());
    ASSERT_EQ(said.exitCode, 0) << said.text().toStdString();
    ASSERT_TRUE(said.lines.contains("done")) << said.text().toStdString();
    const QStringList filled = said.starting("filled").value(0).split(' ');
    ASSERT_EQ(filled.size(), 3) << said.text().toStdString();
    const int filledAt = filled[0].toInt();
    const QString first = filled[1];
    EXPECT_LT(filled[2].toLongLong(), 128 * 1024) << "the first fragment was on the disk before it filled";
    const int room = said.frameOf("room");
    ASSERT_GT(room, filledAt);

    const QStringList left = said.starting("left");
    EXPECT_FALSE(left.contains(first)) << said.text().toStdString();
    bool firstClosed = false;
    for (const QString& take : said.starting("take")) {
        const QStringList fields = take.split(' ');
        ASSERT_EQ(fields.size(), 4) << take.toStdString();
        if (QFileInfo(fields[1]).fileName() == first) {
            firstClosed = true;
            EXPECT_EQ(fields[2], "0") << take.toStdString(); // not one frame of it is in a movie
            EXPECT_EQ(fields[3], "missing") << take.toStdString();
            EXPECT_LT(fields[0].toInt(), room) << take.toStdString(); // it failed while the disk was full
        }
    }
    EXPECT_TRUE(firstClosed) << said.text().toStdString();
    const QStringList messages = said.starting("message");
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [&](const QString& m) {
        const int frame = m.section(' ', 0, 0).toInt();
        return frame > filledAt && frame < room && m.contains("[A] 저장 실패: 기록된 프레임이 없습니다");
    })) << said.text().toStdString();

    // What the disk holds at the end decodes whole, and the camera, still rolling, recorded again.
    const QDir kept(work.filePath("kept"));
    for (const QString& name : left) {
        int frames = 0;
        EXPECT_EQ(decodeErrors(kept.filePath(name), &frames), "") << name.toStdString();
        EXPECT_GT(frames, 0) << name.toStdString();
    }
    EXPECT_TRUE(aTakeStartedAfter(said, room)) << "no take after room was made\n" << said.text().toStdString();
}

TEST(DiskTrials, ADiskPulledMidSessionGetsNoTakeOnTheSystemDiskAndRecordingResumesWhenItIsBack)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const Said said = runTrial("unmount", work.path());
    ASSERT_EQ(said.exitCode, 0) << said.text().toStdString();
    ASSERT_TRUE(said.lines.contains("done")) << said.text().toStdString();
    const int unmounted = said.frameOf("unmounted");
    const int mounted = said.frameOf("mounted");
    ASSERT_GT(unmounted, 0);
    ASSERT_GT(mounted, unmounted);

    const QStringList takes = said.starting("take");
    ASSERT_EQ(takes.size(), 2) << said.text().toStdString();
    const QString folder = QDir(work.filePath("card")).filePath("Takes");
    const QStringList left = said.starting("left");
    for (const QString& take : takes) {
        // The take running when the card was pulled finished on the card; the next one only once it was back.
        const QStringList fields = take.split(' ');
        EXPECT_EQ(QFileInfo(fields[1]).absolutePath(), folder) << take.toStdString();
        EXPECT_EQ(fields[3], "written") << take.toStdString();
        EXPECT_GT(fields[2].toLongLong(), 0) << take.toStdString();
        EXPECT_TRUE(left.contains(QFileInfo(fields[1]).fileName())) << take.toStdString();
    }
    EXPECT_GT(takes[1].section(' ', 0, 0).toInt(), mounted);
    EXPECT_TRUE(said.starting("spill").isEmpty()) << said.text().toStdString(); // nothing on the system disk
    EXPECT_TRUE(QDir(work.filePath("card")).isEmpty()); // nor left there after the trial
    const QStringList messages = said.starting("message");
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [&](const QString& m) {
        const int frame = m.section(' ', 0, 0).toInt();
        return frame > unmounted && frame < mounted
               && m.contains("[A] 녹화 폴더의 디스크가 연결되어 있지 않아 녹화하지 않습니다: " + folder);
    })) << said.text().toStdString();
}

} // namespace

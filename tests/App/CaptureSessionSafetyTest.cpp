// The session's output and recording folders, codec, low-disk warning, sleep prevention and sounds.
#include "SessionFixture.h"

#include "Platform/FolderBookmark.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

namespace {

using CaptureSessionSafetyTest = SessionFixture;

// The default folder writes the day without separators, 20261215, unlike the 2026-12-15 of the
// dated recording folders in later tests. With no codec stored, the Proxy flavour is the starting
// value.
TEST_F(CaptureSessionSafetyTest, CreationRestoresFolderAndCodec)
{
    // Nothing stored: the dated default folder under the Videos folder, created.
    EXPECT_EQ(session().outputFolder(), QDir(dir.filePath("Videos")).filePath("Stagedeck/20261215"));
    EXPECT_TRUE(QFileInfo(session().outputFolder()).isDir());
    EXPECT_EQ(session().recordingCodec(), RecordingCodec::proRes422Proxy);
}

TEST_F(CaptureSessionSafetyTest, AStoredRecordWinsOverTheStoredPath)
{
    const QString chosen = dir.filePath("Chosen");
    QDir().mkpath(chosen);
    // The folder is made first because the result of create is read without a check. Record and
    // path name different folders, so the result shows which of the two was used.
    store->setValue(SettingsKey::outputFolderBookmark, *FolderBookmark::create(chosen));
    store->setValue(SettingsKey::outputFolder, dir.filePath("Other"));
    store->setValue(SettingsKey::recordingCodec, "ProRes 422 HQ");
    EXPECT_EQ(session().outputFolder(), QDir(chosen).absolutePath());
    EXPECT_EQ(session().recordingCodec(), RecordingCodec::proRes422HQ);
}

TEST_F(CaptureSessionSafetyTest, AStoredPathWhenTheRecordDoesNotResolveAndNoCodecFromOtherText)
{
    // These bytes are no readable record, so the stored path is the next choice. That folder does
    // not exist yet and is made when the session takes it up.
    store->setValue(SettingsKey::outputFolderBookmark, QByteArray("stale garbage"));
    store->setValue(SettingsKey::outputFolder, dir.filePath("Stored"));
    // Text that matches no codec label leaves the default codec in place.
    store->setValue(SettingsKey::recordingCodec, "H.264");
    EXPECT_EQ(session().outputFolder(), dir.filePath("Stored"));
    EXPECT_TRUE(QFileInfo(dir.filePath("Stored")).isDir());
    EXPECT_EQ(session().recordingCodec(), RecordingCodec::proRes422Proxy);

    session().setRecordingCodec(RecordingCodec::proRes4444);
    // The setter stores the label text, the same form that is read back at creation.
    EXPECT_EQ(store->text(SettingsKey::recordingCodec), "ProRes 4444");
}

TEST_F(CaptureSessionSafetyTest, EveryStoredCodecLabelReadsBackAndRecordsItsFlavour)
{
    const struct {
        const char* stored;
        RecordingCodec codec;
        const char* fourCC;
    } cases[] = {
        {"ProRes 422 Proxy", RecordingCodec::proRes422Proxy, "apco"},
        {"ProRes 422 LT", RecordingCodec::proRes422LT, "apcs"},
        {"ProRes 422", RecordingCodec::proRes422, "apcn"},
        {"ProRes 422 HQ", RecordingCodec::proRes422HQ, "apch"},
        {"ProRes 4444", RecordingCodec::proRes4444, "ap4h"},
    };
    // Each row goes from label to codec and back to the label, then to the four-character code, so
    // a label changed on one side alone fails here.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const auto codec = recordingCodecFromLabel(QString::fromUtf8(c.stored));
        ASSERT_TRUE(codec);
        EXPECT_EQ(*codec, c.codec);
        EXPECT_EQ(label(*codec), QString::fromUtf8(c.stored));
        EXPECT_STREQ(proResFourCC(proResProfile(*codec)), c.fourCC);
    }
    // LT rather than Proxy, because Proxy is also the default and would hide a label that was not
    // read.
    store->setValue(SettingsKey::recordingCodec, "ProRes 422 LT");
    EXPECT_EQ(session().recordingCodec(), RecordingCodec::proRes422LT);
}

// The record of a folder chosen on a disk mounted at mountPoint, as it reads while that disk is away:
// the mount point is an empty folder on the system disk.
QByteArray recordOnUnmountedDisk(const QString& mountPoint, const QString& folder)
{
    QDir().mkpath(mountPoint);
    // The record is made for the mount point, which exists at this moment, and then its path and
    // root are replaced. The other fields stay as create wrote them.
    QJsonObject record = QJsonDocument::fromJson(*FolderBookmark::create(mountPoint)).object();
    record["path"] = folder;
    // The root named here is an ordinary directory with no disk mounted on it, which is the state
    // the record has to describe.
    record["volumeRoot"] = mountPoint;
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

TEST_F(CaptureSessionSafetyTest, AFolderOnAnUnmountedDiskIsNeitherCreatedNorRecordedInto)
{
    const QString disk = dir.filePath("media/Card"), chosen = dir.filePath("media/Card/Takes");
    // Both settings name the missing folder, so falling back from the record to the path must not
    // lead to its creation either.
    store->setValue(SettingsKey::outputFolderBookmark, recordOnUnmountedDisk(disk, chosen));
    store->setValue(SettingsKey::outputFolder, chosen);

    const QString text = "녹화 폴더의 디스크가 연결되어 있지 않습니다: " + chosen + " — 디스크를 연결하거나 다른 폴더를 선택하세요";
    EXPECT_EQ(session().outputFolder(), chosen);
    EXPECT_EQ(session().message(), text); // said at start
    EXPECT_FALSE(QFileInfo::exists(chosen)); // nothing made on the system disk
    EXPECT_FALSE(session().isOutputFolderReachable());
    EXPECT_EQ(session().recordingFolder(), QString());
    store->setValue(SettingsKey::dateFolder, true);
    // With no folder to record into, the result stays empty even with dated folders on. Joining
    // the date to an empty base would give a relative folder in the working directory.
    EXPECT_EQ(session().recordingFolder(), QString());
    EXPECT_FALSE(QFileInfo::exists(chosen));

    // The disk is back (here: its folder stands again under a fresh record): the folder counts at once.
    QDir().mkpath(chosen);
    store->setValue(SettingsKey::outputFolderBookmark, *FolderBookmark::create(chosen));
    // The same session answers differently as soon as the stored record changes; it need not be
    // built again.
    EXPECT_TRUE(session().isOutputFolderReachable());
    EXPECT_EQ(session().recordingFolder(), QDir(chosen).filePath("2026-12-15"));
}

TEST_F(CaptureSessionSafetyTest, AStoredPathUnderAMountPointWhoseDiskIsAwayWaitsForThatDisk)
{
    // Only the path is stored, no record of its disk; the system lists the card's mount point (a name with
    // a space, escaped as fstab writes it) and nothing is mounted there.
    const QString card = dir.filePath("media/My Card"), chosen = dir.filePath("media/My Card/Takes");
    // The mount point itself exists, so a missing parent directory cannot be what gives the absent
    // disk away.
    QDir().mkpath(card);
    // Writes the whole table anew on each call, with or without the card's line; the root file
    // system is listed both times. A failed ASSERT leaves only the lambda, not the test.
    const auto listCard = [&](bool listed) {
        QFile file(fstab());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("# <file system> <mount point> <type> <options> <dump> <pass>\n/dev/sda1 / ext4 defaults 0 1\n");
        if (listed) {
            // A plain space would end the field in fstab, so it is written as the octal escape
            // \040: "My Card" becomes "My\040Card".
            file.write("LABEL=CARD " + QFile::encodeName(card).replace(" ", "\\040") + " exfat noauto,user 0 0\n");
        }
    };
    listCard(true);
    store->setValue(SettingsKey::outputFolder, chosen);
    store->setValue(SettingsKey::dateFolder, true);

    const QString text = "녹화 폴더의 디스크가 연결되어 있지 않습니다: " + chosen + " — 디스크를 연결하거나 다른 폴더를 선택하세요";
    EXPECT_EQ(session().outputFolder(), chosen);
    EXPECT_EQ(session().message(), text);
    EXPECT_FALSE(session().isOutputFolderReachable());
    EXPECT_EQ(session().recordingFolder(), QString());
    // The monitor's own check finds the same state and must leave the text standing.
    session().startDiskMonitoring();
    EXPECT_EQ(session().message(), text);
    EXPECT_FALSE(QFileInfo::exists(chosen)); // nothing made on the system disk

    // The disk comes (here: the mount point is no longer one the system waits for): recording goes there,
    // and the monitor takes its text back.
    listCard(false);
    // Starting the monitor again runs its check at once, so the test need not wait for a timer.
    session().startDiskMonitoring();
    EXPECT_EQ(session().message(), QString());
    EXPECT_EQ(session().recordingFolder(), QDir(chosen).filePath("2026-12-15"));
    // The folder that was held back while the card was listed has now been made.
    EXPECT_TRUE(QFileInfo(chosen).isDir());
}

TEST_F(CaptureSessionSafetyTest, ADiskThatGoesAwayMidSessionIsNoticedAtTheNextStartAndByTheDiskMonitor)
{
    const QString disk = dir.filePath("media/Card"), chosen = dir.filePath("media/Card/Takes");
    QDir().mkpath(chosen);
    // The first record is a true one of an existing folder, so the session begins in the normal
    // state and the loss comes later.
    store->setValue(SettingsKey::outputFolderBookmark, *FolderBookmark::create(chosen));
    store->setValue(SettingsKey::dateFolder, true);
    session().startDiskMonitoring();
    EXPECT_EQ(session().recordingFolder(), QDir(chosen).filePath("2026-12-15"));
    EXPECT_EQ(session().message(), QString());

    // The card is pulled: what is left of the path is the empty mount point on the system disk.
    ASSERT_TRUE(QDir(chosen).removeRecursively());
    // Swapping the stored record stands in for pulling the card. The running session has to notice
    // it, since no new one is created.
    store->setValue(SettingsKey::outputFolderBookmark, recordOnUnmountedDisk(disk, chosen));
    const QString text = "녹화 폴더의 디스크가 연결되어 있지 않습니다: " + chosen + " — 디스크를 연결하거나 다른 폴더를 선택하세요";
    session().startDiskMonitoring(); // the monitor's check
    EXPECT_EQ(session().message(), text);
    // The folder is worked out on each call; the value returned before the card was pulled is not
    // kept.
    EXPECT_EQ(session().recordingFolder(), QString()); // a take that starts now goes nowhere
    EXPECT_FALSE(session().isOutputFolderReachable());
    EXPECT_FALSE(QFileInfo::exists(chosen)); // nothing made on the system disk

    // The card is back: recording goes there again, and the monitor takes its text back.
    QDir().mkpath(chosen);
    store->setValue(SettingsKey::outputFolderBookmark, *FolderBookmark::create(chosen));
    // The reverse way must work too: the check removes the text it had set once the folder can be
    // reached.
    session().startDiskMonitoring();
    EXPECT_EQ(session().message(), QString());
    EXPECT_EQ(session().recordingFolder(), QDir(chosen).filePath("2026-12-15"));
}

TEST_F(CaptureSessionSafetyTest, AnOutputFolderDeletedFromItsOwnDiskIsMadeAgainAtTheNextStart)
{
    // No mount point is involved here, so a missing folder means it was deleted and not that its
    // disk is away.
    store->setValue(SettingsKey::outputFolder, dir.filePath("Takes"));
    EXPECT_EQ(session().outputFolder(), dir.filePath("Takes"));
    EXPECT_TRUE(QFileInfo(dir.filePath("Takes")).isDir());
    ASSERT_TRUE(QDir(dir.filePath("Takes")).removeRecursively());
    // The question itself makes the folder again: the next line finds it before recordingFolder
    // has been called.
    EXPECT_TRUE(session().isOutputFolderReachable());
    EXPECT_TRUE(QFileInfo(dir.filePath("Takes")).isDir());
    // Dated folders are off, so takes go straight into the output folder.
    EXPECT_EQ(session().recordingFolder(), dir.filePath("Takes"));
}

TEST_F(CaptureSessionSafetyTest, ChoosingAnotherFolderEndsTheWaitForAMissingDisk)
{
    const QString chosen = dir.filePath("media/Card/Takes");
    store->setValue(SettingsKey::outputFolderBookmark, recordOnUnmountedDisk(dir.filePath("media/Card"), chosen));
    // Makes sure the session really starts out waiting for the disk; otherwise the checks after
    // the choice would prove nothing.
    ASSERT_FALSE(session().isOutputFolderReachable());
    session().setFolderChooser([&](const QString&) { return std::optional<QString>(dir.filePath("Local")); });
    session().changeOutputFolder();
    EXPECT_TRUE(session().isOutputFolderReachable());
    EXPECT_EQ(session().recordingFolder(), dir.filePath("Local"));
    // The text about the missing disk goes with the choice, without a run of the monitor.
    EXPECT_EQ(session().message(), QString());
}

TEST_F(CaptureSessionSafetyTest, AFolderThatCannotBeWrittenIsRefusedAndTheOldOneStays)
{
    const QString before = session().outputFolder();
    // Opening for writing creates the file, and closing it leaves an empty plain file where the
    // chosen path needs a directory.
    QFile blocker(dir.filePath("plainfile"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A folder inside a plain file can never be made, not even by root.
    session().setFolderChooser([&](const QString&) { return std::optional<QString>(dir.filePath("plainfile/Takes")); });
    session().changeOutputFolder();
    EXPECT_EQ(session().outputFolder(), before);
    // Only the beginning of the text is compared; what follows it is left open.
    EXPECT_TRUE(session().message().startsWith("이 폴더에는 녹화 파일을 저장할 수 없습니다"));
    // A refused choice must not reach the settings either, or the next start would take it up.
    EXPECT_NE(store->text(SettingsKey::outputFolder), dir.filePath("plainfile/Takes"));
}

TEST_F(CaptureSessionSafetyTest, ARelativeStoredFolderLiesInTheMoviesFolder)
{
    store->setValue(SettingsKey::outputFolder, "Shoot/Takes");
    // A relative path is joined to the Videos folder, in place of the dated default.
    EXPECT_EQ(session().outputFolder(), QDir(dir.filePath("Videos")).filePath("Shoot/Takes"));
    EXPECT_TRUE(QFileInfo(session().outputFolder()).isDir());
    // The working directory of the process must play no part, as it depends on how the program was
    // started.
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("Shoot/Takes")));
}

TEST_F(CaptureSessionSafetyTest, ADatedFolderFromAnyPrefixCanBeMade)
{
    store->setValue(SettingsKey::dateFolder, true);
    store->setValue(SettingsKey::dayNumberAuto, true);
    // A leading dot, a line break and 300 Hangul syllables. At three bytes each in UTF-8 these
    // come to 900 bytes, far above the 255 that common file systems allow for one name.
    store->setValue(SettingsKey::dateFolderPrefix, ".\n" + QString(300, QChar(0xB0A0)));
    const QString folder = session().recordingFolder();
    const QString name = QFileInfo(folder).fileName();
    EXPECT_EQ(QFileInfo(folder).path(), session().outputFolder());
    // The dot and the line break have each become an underscore.
    EXPECT_TRUE(name.startsWith("__")) << qPrintable(name);
    // The shortening takes from the prefix: the day number and the date at the end must survive,
    // as they tell the folders apart.
    EXPECT_TRUE(name.endsWith("01_2026-12-15")) << qPrintable(name);
    EXPECT_TRUE(QDir().mkpath(folder));
}

TEST_F(CaptureSessionSafetyTest, FolderChooser)
{
    const QString before = session().outputFolder();
    // No value from the chooser means the choice was cancelled. Nothing may be stored then, not
    // even the default folder in use.
    session().setFolderChooser([](const QString&) { return std::nullopt; });
    session().changeOutputFolder();
    EXPECT_EQ(session().outputFolder(), before);
    EXPECT_FALSE(store->contains(SettingsKey::outputFolder));
    EXPECT_FALSE(store->contains(SettingsKey::outputFolderBookmark));

    // 10 GB is below the default threshold of 50 GB, so the warning checked further down shows
    // that choosing a folder also checks the disk.
    freeBytes = qint64(10'000'000'000);
    QDir().mkpath(dir.filePath("New/Day1"));
    QString openedAt;
    session().setFolderChooser([&](const QString& startFolder) {
        openedAt = startFolder;
        return std::optional<QString>(dir.filePath("New/Day1"));
    });
    session().changeOutputFolder();
    // The chooser is handed the folder in use, to open there.
    EXPECT_EQ(openedAt, before);
    EXPECT_EQ(session().outputFolder(), dir.filePath("New/Day1"));
    EXPECT_EQ(store->text(SettingsKey::outputFolder), dir.filePath("New/Day1"));
    // The choice is stored twice, as a path and as a record, and both must name the same folder.
    const auto record = FolderBookmark::resolve(store->data(SettingsKey::outputFolderBookmark));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->path, dir.filePath("New/Day1"));
    EXPECT_TRUE(session().lowDiskWarning()); // the disk was checked

    // A folder of which no record can be made: its path is stored, the older record stays and decides
    // the folder at the next start.
    session().setFolderChooser([&](const QString&) { return std::optional<QString>(dir.filePath("Gone")); });
    session().changeOutputFolder();
    EXPECT_EQ(store->text(SettingsKey::outputFolder), dir.filePath("Gone"));
    // A second session on the same settings plays the part of the next start.
    CaptureSession next(environment());
    EXPECT_EQ(next.outputFolder(), dir.filePath("New/Day1"));
}

TEST_F(CaptureSessionSafetyTest, RecordingFolderFollowsTheDayAndItsNumber)
{
    // Without dated folders the two are the same; with them on, the day is one level below the
    // output folder.
    EXPECT_EQ(session().recordingFolder(), session().outputFolder());
    store->setValue(SettingsKey::dateFolder, true);
    EXPECT_EQ(session().recordingFolder(), QDir(session().outputFolder()).filePath("2026-12-15"));

    store->setValue(SettingsKey::dayNumberAuto, true);
    EXPECT_EQ(QFileInfo(session().recordingFolder()).fileName(), "01_2026-12-15");
    clock = clock.addDays(1);
    EXPECT_EQ(QFileInfo(session().recordingFolder()).fileName(), "02_2026-12-16");
    // Three calendar days later the number goes from 02 to 03, not to 05: it counts the days asked
    // for, not the days that passed.
    clock = clock.addDays(3);
    EXPECT_EQ(QFileInfo(session().recordingFolder()).fileName(), "03_2026-12-19");

    store->setValue(SettingsKey::dateFolderPrefix, "DAY");
    store->setValue(SettingsKey::dayLabelAfter, true);
    // A number set by hand holds for the current day even with automatic numbering on, so 03
    // becomes 05. The label now follows the date.
    store->setValue(SettingsKey::dayNumber, 5);
    EXPECT_EQ(QFileInfo(session().recordingFolder()).fileName(), "2026-12-19_DAY05");
    store->setValue(SettingsKey::dateFolderFormat, "dd.MM.yyyy");
    store->setValue(SettingsKey::dateFolderPrefix, "/ :");
    store->setValue(SettingsKey::dayNumberAuto, false);
    // Nothing usable is left of the prefix and the number is off, so the date stands alone with no
    // underscore. It keeps its year-first form although another format is stored.
    EXPECT_EQ(QFileInfo(session().recordingFolder()).fileName(), "2026-12-19");
}

TEST_F(CaptureSessionSafetyTest, DiskWarningTextAndRounding)
{
    struct Row {
        const char* why;
        std::optional<qint64> free;
        QVariant threshold; // invalid: not stored
        std::optional<QString> expected;
    };
    // A GB is 10^9 bytes here. The comparison uses the exact bytes and only the text is rounded:
    // 49.6 GB still warns under a limit of 50 although it reads 50GB, while exactly 50 GB does
    // not.
    const Row rows[] = {
        {"49.6 GB shows as 50", qint64(49'600'000'000), {}, QString("저장 공간 부족 — 남은 공간 50GB (기준 50GB)")},
        {"exactly the threshold", qint64(50'000'000'000), {}, std::nullopt},
        {"threshold 0 counts as 50", qint64(12'400'000'000), 0, QString("저장 공간 부족 — 남은 공간 12GB (기준 50GB)")},
        {"threshold 20", qint64(19'999'000'000), 20, QString("저장 공간 부족 — 남은 공간 20GB (기준 20GB)")},
        {"plenty", qint64(300'000'000'000), 200, std::nullopt},
    };
    for (const Row& row : rows) {
        if (row.threshold.isValid()) {
            store->setValue(SettingsKey::diskWarningGB, row.threshold);
        } else {
            // Removed, so that a row without a threshold tests the default and not the value of
            // the row before.
            store->remove(SettingsKey::diskWarningGB);
        }
        freeBytes = row.free;
        session().checkDiskSpace();
        EXPECT_EQ(session().lowDiskWarning(), row.expected) << row.why;
    }
}

TEST_F(CaptureSessionSafetyTest, DiskWarningChangesOnlyWhenItReallyChanges)
{
    freeBytes = qint64(10'000'000'000);
    QSignalSpy spy(&session(), &CaptureSession::lowDiskWarningChanged);
    // Starting the monitor already checks once. The second check finds the same warning, so the
    // count stays at one signal.
    session().startDiskMonitoring();
    session().checkDiskSpace();
    EXPECT_EQ(spy.count(), 1);

    freeBytes = std::nullopt; // a failed query leaves the warning as it was
    session().checkDiskSpace();
    EXPECT_TRUE(session().lowDiskWarning());

    store->setValue(SettingsKey::diskWarning, false);
    // Switching the warning off clears it at the next check, even though the free space is still
    // unknown.
    session().checkDiskSpace();
    EXPECT_FALSE(session().lowDiskWarning());
    store->setValue(SettingsKey::diskWarning, true);
    // A known value is needed again, since a failed query would leave the warning cleared.
    freeBytes = qint64(10'000'000'000);
    session().checkDiskSpace();
    EXPECT_TRUE(session().lowDiskWarning());
    // Raised, cleared and raised again; the failed query in between added no signal.
    EXPECT_EQ(spy.count(), 3);
}

TEST_F(CaptureSessionSafetyTest, SleepPreventionIsHeldExactlyWhileRecording)
{
    session().setRecordingCount(1);
    EXPECT_EQ(activeSleepActivities, 1);
    EXPECT_EQ(sleepReason, "Takekeeper 녹화 중");
    // A second recording shares the activity already held; taking another would leave one behind
    // after the last stop.
    session().setRecordingCount(2);
    EXPECT_EQ(activeSleepActivities, 1);

    store->setValue(SettingsKey::preventSleep, false);
    // The stored setting takes effect through this call, also in the middle of a recording: the
    // count stays at 2 while the activity is released and taken again.
    session().updateSleepPrevention();
    EXPECT_EQ(activeSleepActivities, 0);
    store->setValue(SettingsKey::preventSleep, true);
    session().updateSleepPrevention();
    EXPECT_EQ(activeSleepActivities, 1);

    // From two straight to none: what counts is reaching zero, not the single steps down.
    session().setRecordingCount(0);
    EXPECT_EQ(activeSleepActivities, 0);
    EXPECT_FALSE(session().isPreventingSleep());
}

TEST_F(CaptureSessionSafetyTest, SoundsOnFirstStartAndLastStopOnly)
{
    session().setRecordingCount(1);
    session().setRecordingCount(0);
    EXPECT_TRUE(sounds.isEmpty()); // off unless switched on

    // The same session follows the switch from here on, so the setting is looked up at the change
    // of the count and not just at creation.
    store->setValue(SettingsKey::recordSound, true);
    // From 0 to 1 gives the start sound, 2 and back to 1 are silent, 0 gives the stop sound, and
    // the repeated 0 is no second stop.
    for (int count : {1, 2, 1, 0, 0}) {
        session().setRecordingCount(count);
    }
    EXPECT_EQ(sounds, (QList<RecordSound>{RecordSound::Start, RecordSound::Stop}));
}

TEST_F(CaptureSessionSafetyTest, TheRecordSoundsAreBuiltIntoTheApplication)
{
    for (const char* path : {":/sounds/record-start.wav", ":/sounds/record-stop.wav"}) {
        // The leading colon makes this a path in Qt's resource system, so the check does not
        // depend on files beside the program.
        QFile sound(path);
        ASSERT_TRUE(sound.open(QIODevice::ReadOnly)) << path;
        // A WAV file begins with these four bytes, so an empty or wrong file under the right name
        // fails as well.
        EXPECT_EQ(sound.read(4), "RIFF") << path;
    }
}

} // namespace

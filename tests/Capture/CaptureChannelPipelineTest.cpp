// The channel's frame pipeline on the virtual card's stepped clock: trigger starts and stops, the manual
// toggle and its cool-down, failed starts, slate results, a failed finish, signal loss, format change.
#include "ChannelFixture.h"

#include "Trigger/RecordTriggers.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>

#include <condition_variable>

namespace {
constexpr int kSignalCooldown = ChannelWork::kSignalCooldownFrames;
constexpr int kManualCooldown = ChannelWork::kManualStopCooldownFrames;
constexpr int kFailedCooldown = ChannelWork::kFailedStartCooldownFrames;
const QString kCannotRecord = QStringLiteral("입력 신호 없음 → 녹화할 수 없음");

// The start timecode of a movie as ffprobe reads it from its timecode track ("HH:MM:SS:FF").
QString movieTimecode(const QString& path)
{
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-select_streams", "d:0", "-show_entries", "stream=codec_tag_string:stream_tags=timecode",
                            "-of", "csv=p=0", path});
    if (!probe.waitForFinished(30000)) {
        return {};
    }
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
}

QString timecodeText(const std::optional<Timecode>& tc)
{
    if (!tc) {
        return QStringLiteral("none");
    }
    return QStringLiteral("%1:%2:%3:%4")
        .arg(tc->hours, 2, 10, QLatin1Char('0'))
        .arg(tc->minutes, 2, 10, QLatin1Char('0'))
        .arg(tc->seconds, 2, 10, QLatin1Char('0'))
        .arg(tc->frames, 2, 10, QLatin1Char('0'));
}
} // namespace

TEST_F(ChannelTest, CameraFlagStartsAfterTheSignalCooldownAndTheStoppingFrameIsNotAppended)
{
    openChannel();
    step(kSignalCooldown + 1);
    // The first evaluation shows which source decides: the camera's packet, saying it does not roll.
    EXPECT_EQ(channel->statusText(), "REC 플래그: ARRI/Sony (HANC)");
    EXPECT_EQ(recordersMade(), 0);

    // Signal lost and back while the camera rolls: the cool-down is armed again.
    VirtualCard::get().setSignal(deviceId, 0);
    step(1);
    VirtualCard::get().setSignal(deviceId, 1);
    VirtualCard::get().roll(deviceId, 1);
    step(kSignalCooldown);
    EXPECT_EQ(recordersMade(), 0);
    EXPECT_EQ(session.clipNames, 0);

    step(1); // frame 91 after the signal began: the take starts with this very frame
    ASSERT_EQ(recordersMade(), 1);
    EXPECT_EQ(framesAppended(0), 1);
    EXPECT_TRUE(channel->isRecording());
    EXPECT_EQ(channel->currentClipName(), std::optional<QString>("A_T1"));
    EXPECT_EQ(channel->statusText(), ""); // a start clears the status line
    ASSERT_EQ(session.started.size(), 1);
    const TakeRef take = session.started.first();
    EXPECT_EQ(take->cameraName, "A");
    EXPECT_EQ(take->fileURL, folder.path() + "/A_T1.mov");
    EXPECT_EQ(take->takeNumber, std::optional<int>(1));
    EXPECT_EQ(take->rate, (FrameRate{1001, 24000}));
    {
        std::lock_guard lock(recorders->mutex);
        EXPECT_EQ(recorders->requests.first().filePath, take->fileURL);
        EXPECT_EQ(recorders->requests.first().width, 1920);
        EXPECT_EQ(recorders->requests.first().startTimecode.hours, 1); // the camera's timecode
    }

    step(9);
    VirtualCard::get().roll(deviceId, 0);
    step(3);
    EXPECT_EQ(framesAppended(0), 10);
    ASSERT_TRUE(pumpUntil([&] { return session.finished.size() == 1; }));
    EXPECT_EQ(session.finished.first(), take);
    EXPECT_EQ(take->durationFrames(), 10);
    EXPECT_FALSE(channel->isRecording());
    EXPECT_EQ(channel->currentClipName(), std::nullopt);
    EXPECT_TRUE(channel->hasSignal());
}

TEST_F(ChannelTest, TakeByHandIgnoresTheTriggerAndAStopByHandCoolsTheTriggerDown)
{
    openChannel();
    step(kSignalCooldown + 1);
    channel->toggleRecording();
    channel->toggleRecording(); // before the start reached the main thread: also a start, which finds it waiting
    settle();
    EXPECT_EQ(recordersMade(), 0); // the next frame begins the take
    step(5); // the camera does not roll: the trigger says stopped, which a take by hand ignores
    ASSERT_EQ(recordersMade(), 1);
    EXPECT_TRUE(channel->isRecording());
    EXPECT_EQ(framesAppended(0), 5);
    EXPECT_TRUE(session.finished.isEmpty());

    VirtualCard::get().roll(deviceId, 1);
    step(2);
    EXPECT_EQ(recordersMade(), 1);
    channel->toggleRecording(); // stop by hand while the camera still rolls
    settle();
    ASSERT_TRUE(pumpUntil([&] { return session.finished.size() == 1; }));
    step(kManualCooldown);
    EXPECT_EQ(recordersMade(), 1);
    step(1);
    EXPECT_EQ(recordersMade(), 2);
    EXPECT_EQ(framesAppended(1), 1);
}

TEST_F(ChannelTest, FailedStartIsRetriedOnlyAfterACooldown)
{
    recorders->failCreate = 2;
    openChannel();
    VirtualCard::get().roll(deviceId, 1);
    step(kSignalCooldown + 1);
    EXPECT_EQ(session.clipNames, 1);
    EXPECT_EQ(channel->statusText(), "[A] 녹화 실패: 코덱을 열 수 없습니다");
    EXPECT_EQ(session.messages.last(), "[A] 녹화 실패: 코덱을 열 수 없습니다");
    EXPECT_TRUE(session.started.isEmpty());
    EXPECT_FALSE(channel->isRecording());

    step(kFailedCooldown); // a rolling camera no longer takes a take number on every frame
    EXPECT_EQ(session.clipNames, 1);
    step(1);
    EXPECT_EQ(session.clipNames, 2);
    step(kFailedCooldown + 1);
    EXPECT_EQ(session.clipNames, 3);
    EXPECT_EQ(recordersMade(), 1);
    EXPECT_TRUE(channel->isRecording());
    EXPECT_EQ(channel->statusText(), "");

    // A recording folder that cannot be made: its own text, the same cool-down.
    VirtualCard::get().roll(deviceId, 0);
    step(1);
    QFile blocker(folder.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    session.folder = folder.filePath("file/takes");
    VirtualCard::get().roll(deviceId, 1);
    step(1);
    EXPECT_TRUE(channel->statusText().startsWith("[A] 저장 폴더 생성 실패: ")) << channel->statusText().toStdString();
    EXPECT_EQ(session.clipNames, 4);
    step(10);
    EXPECT_EQ(session.clipNames, 4);
}

TEST_F(ChannelTest, TakeByHandStartsWithItsFirstFramesTimecodeAndOnlyWithASignal)
{
    openChannel();
    channel->setTriggerKind(TriggerKind::Manual);
    step(5); // 01:00:00:00 to 01:00:00:04
    VirtualCard::get().roll(deviceId, 1); // marks the next frame
    channel->toggleRecording();
    step(3);
    ASSERT_EQ(recordersMade(), 1);
    EXPECT_EQ(startTimecode(0), (Timecode{1, 0, 0, 5, false})); // not :04, the frame before the press
    EXPECT_EQ(startTimecode(0), rollTimecode());
    channel->toggleRecording();
    settle();
    VirtualCard::get().roll(deviceId, 0);

    // During a signal loss a start by hand is refused, and the status line says so until frames return.
    VirtualCard::get().setSignal(deviceId, 0);
    step(1);
    channel->toggleRecording();
    settle();
    EXPECT_EQ(channel->statusText(), kCannotRecord);
    step(100); // the camera's timecode runs on meanwhile
    EXPECT_EQ(recordersMade(), 1);
    EXPECT_FALSE(channel->isRecording());
    VirtualCard::get().setSignal(deviceId, 1);
    step(ChannelWork::kInterfaceUpdateEvery);
    EXPECT_EQ(channel->statusText(), "");
    EXPECT_EQ(recordersMade(), 1);

    // After the signal returned: again the timecode of the take's own first frame.
    VirtualCard::get().roll(deviceId, 1);
    channel->toggleRecording();
    step(2);
    ASSERT_EQ(recordersMade(), 2);
    EXPECT_EQ(startTimecode(1), (Timecode{1, 0, 4, 17, false})); // frame 113 at 24
    EXPECT_EQ(startTimecode(1), rollTimecode());
    EXPECT_EQ(framesAppended(1), 2);
    channel->toggleRecording();
    settle();

    // A start by hand whose first frame never comes (the signal goes first) starts nothing later on.
    channel->toggleRecording();
    settle();
    VirtualCard::get().setSignal(deviceId, 0);
    step(1);
    VirtualCard::get().setSignal(deviceId, 1);
    step(kSignalCooldown);
    EXPECT_EQ(recordersMade(), 2);
    EXPECT_FALSE(channel->isRecording());
    EXPECT_EQ(session.clipNames, 2);
}

TEST_F(ChannelTest, TakeByHandOnAFrameWithoutTimecodeStartsAtTheTimeOfDay)
{
    openChannel(R"("timecode": {"rp188": false, "vitc": false})");
    channel->setTriggerKind(TriggerKind::Manual);
    step(3);
    const QTime before = QTime::currentTime();
    channel->toggleRecording();
    step(1);
    const QTime after = QTime::currentTime();
    ASSERT_EQ(recordersMade(), 1);
    const Timecode tc = startTimecode(0);
    EXPECT_EQ(tc.frames, 0);
    EXPECT_FALSE(tc.dropFrame);
    const QTime at(tc.hours, tc.minutes, tc.seconds);
    if (after >= before) { // not across midnight
        EXPECT_GE(at, QTime(before.hour(), before.minute(), before.second())) << timecodeText(tc).toStdString();
        EXPECT_LE(at, after) << timecodeText(tc).toStdString();
    }
}

TEST_F(ChannelTest, StartByHandBeforeAnyFormatIsKnownSaysSo)
{
    device = addDevice(uniqueName("NoFormat"));
    VirtualCard::get().failStep(deviceId, VCARD_STEP_ENABLE_VIDEO, int32_t(0x80004005));
    channel = CaptureChannel::create(device, 0, &session, fakeServices());
    channel->setTriggerKind(TriggerKind::Manual);
    channel->startDevice();
    settle();
    ASSERT_FALSE(device->isRunning());
    channel->toggleRecording();
    settle();
    EXPECT_EQ(channel->statusText(), kCannotRecord);
    EXPECT_EQ(session.clipNames, 0);
    EXPECT_FALSE(channel->isRecording());
}

TEST_F(ChannelTest, MoviesOfTakesByHandCarryTheTimecodeOfTheirFirstFrame)
{
    // The application's own recorder: the timecode track as a reader sees it.
    device = addDevice(uniqueName("Timecode"));
    channel = CaptureChannel::create(device, 0, &session);
    channel->setTriggerKind(TriggerKind::Manual);
    channel->startDevice();
    ASSERT_TRUE(device->isRunning());
    auto takeOfFrames = [&](int frames) {
        VirtualCard::get().roll(deviceId, 1);
        channel->toggleRecording();
        step(frames);
        const std::optional<Timecode> first = rollTimecode();
        VirtualCard::get().roll(deviceId, 0);
        channel->toggleRecording();
        settle();
        return first;
    };

    step(7);
    const auto first = takeOfFrames(4);
    VirtualCard::get().setSignal(deviceId, 0);
    step(200); // more than 8 s of the camera's timecode without a picture
    VirtualCard::get().setSignal(deviceId, 1);
    step(3);
    const auto second = takeOfFrames(4);
    ASSERT_TRUE(pumpUntil([&] { return session.finished.size() == 2; }, 30000));

    ASSERT_TRUE(first && second);
    EXPECT_EQ(timecodeText(first), "01:00:00:07");
    EXPECT_EQ(timecodeText(second), "01:00:08:22"); // frame 214 at 24
    // In the order they started: two writers may finish in either order.
    ASSERT_EQ(session.started.size(), 2);
    EXPECT_EQ(movieTimecode(session.started[0]->fileURL), "tmcd," + timecodeText(first));
    EXPECT_EQ(movieTimecode(session.started[1]->fileURL), "tmcd," + timecodeText(second));
}

TEST_F(ChannelTest, SlateResultAfterItsTakeEndedIsNotAppliedToTheNextTake)
{
    openChannel();
    channel->setTriggerKind(TriggerKind::Manual);
    step(kSignalCooldown + 1);
    channel->toggleRecording();
    settle();
    step(ChannelWork::kSlateScanEvery); // 150-frame window at 29.97: the 15th frame is scanned
    ASSERT_EQ(scans->slateCount(), 1);
    step(ChannelWork::kSlateScanEvery); // the scan is still in flight: no second one
    EXPECT_EQ(scans->slateCount(), 1);

    channel->toggleRecording();
    settle();
    channel->toggleRecording();
    step(1);
    ASSERT_EQ(recordersMade(), 2);
    const auto stale = scans->takeSlate(0);
    std::thread([stale] { stale(SlateInfo{"9", "2", std::nullopt, std::nullopt}); }).join();
    settle();
    EXPECT_TRUE(session.slates.isEmpty());
    EXPECT_EQ(channel->latestSlate(), std::nullopt);

    // The new take scans on its own schedule, unhindered by the stale result.
    step(ChannelWork::kSlateScanEvery);
    ASSERT_EQ(scans->slateCount(), 2);
    const auto nothing = scans->takeSlate(1);
    nothing(std::nullopt); // no slate read: the window goes on
    settle();
    // A slate renames the take only when two scans agree on its scene and take: a reading that no
    // other scan confirms is held back, whatever else it shows.
    const auto scanReads = [&](int scan, const SlateInfo& slate) {
        step(ChannelWork::kSlateScanEvery);
        ASSERT_EQ(scans->slateCount(), scan + 1);
        scans->takeSlate(scan)(slate);
        settle();
    };
    scanReads(2, SlateInfo{"12A", "33", "B", std::nullopt}); // a doubled digit
    scanReads(3, SlateInfo{"12A", "3", "B", std::nullopt});
    EXPECT_TRUE(session.slates.isEmpty());
    EXPECT_EQ(channel->latestSlate(), std::nullopt);
    // The fourth agrees with the third on scene and take; they differ on the camera and only one shows a
    // roll, so neither is taken.
    scanReads(4, SlateInfo{"12A", "3", "D", "7"});
    const SlateInfo agreed{"12A", "3", std::nullopt, std::nullopt};
    ASSERT_EQ(session.slates.size(), 1);
    EXPECT_EQ(session.slates.first().first, agreed);
    EXPECT_EQ(session.slates.first().second, session.started.last());
    EXPECT_EQ(channel->latestSlate(), agreed);
    step(ChannelWork::kSlateScanEvery * 2); // one slate per take
    EXPECT_EQ(scans->slateCount(), 5);
}

// The readings of one take never pair with those of the next: a slate read once at the end of a take and
// once in the next take renames neither.
TEST_F(ChannelTest, SlateScansAgreeOnlyWithinTheirTake)
{
    openChannel();
    channel->setTriggerKind(TriggerKind::Manual);
    step(kSignalCooldown + 1);
    channel->toggleRecording();
    settle();
    step(ChannelWork::kSlateScanEvery);
    ASSERT_EQ(scans->slateCount(), 1);
    scans->takeSlate(0)(SlateInfo{"4", "2", std::nullopt, std::nullopt});
    settle();
    channel->toggleRecording();
    settle();
    channel->toggleRecording();
    step(1);
    ASSERT_EQ(recordersMade(), 2);
    step(ChannelWork::kSlateScanEvery);
    ASSERT_EQ(scans->slateCount(), 2);
    scans->takeSlate(1)(SlateInfo{"4", "2", std::nullopt, std::nullopt});
    settle();
    EXPECT_TRUE(session.slates.isEmpty());
    step(ChannelWork::kSlateScanEvery);
    ASSERT_EQ(scans->slateCount(), 3);
    scans->takeSlate(2)(SlateInfo{"4", "2", "A", std::nullopt});
    settle();
    ASSERT_EQ(session.slates.size(), 1);
    EXPECT_EQ(session.slates.first().first, (SlateInfo{"4", "2", std::nullopt, std::nullopt}));
    EXPECT_EQ(session.slates.first().second, session.started.last());
}

// A take by hand of three frames, its movie renamed to renamedTo when given (as after a slate),
// then a finish that fails as on a full disk.
class FailedFinishTest : public ChannelTest {
protected:
    TakeRef recordThenFailToFinish(const std::optional<QString>& renamedTo, bool fileHoldsFrames)
    {
        openChannel();
        channel->setTriggerKind(TriggerKind::Manual);
        step(kSignalCooldown + 1);
        channel->toggleRecording();
        settle();
        step(3);
        EXPECT_EQ(session.started.size(), 1);
        if (session.started.isEmpty()) {
            return nullptr;
        }
        const TakeRef take = session.started.first();
        if (renamedTo) {
            take->setRenamedFileURL(*renamedTo);
        }
        QFile file(take->currentFileURL());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();

        recorders->failFinish = true;
        recorders->fileHoldsFrames = fileHoldsFrames;
        channel->toggleRecording();
        EXPECT_TRUE(pumpUntil([&] { return session.finished.size() == 1; }));
        EXPECT_EQ(channel->statusText(), "[A] 저장 실패: " + recorders->finishError);
        EXPECT_EQ(session.messages.last(), "[A] 저장 실패: " + recorders->finishError);
        return take;
    }
};

TEST_F(FailedFinishTest, MovieWithoutFramesIsDeletedWhereItLiesNow)
{
    // The session renamed the movie after its slate.
    const QString renamed = folder.filePath("S12A_T3.mov");
    const TakeRef take = recordThenFailToFinish(renamed, false);
    ASSERT_TRUE(take);
    EXPECT_FALSE(QFile::exists(renamed));
    EXPECT_EQ(take->durationFrames(), 3);
    EXPECT_EQ(take->file(), TakeFile::Missing);
}

TEST_F(FailedFinishTest, MovieWhoseFramesReachedTheDiskIsKept)
{
    // The disk filled up mid-take: finishing fails, but the fragments already written still play.
    const TakeRef take = recordThenFailToFinish(std::nullopt, true);
    ASSERT_TRUE(take);
    EXPECT_TRUE(QFile::exists(take->currentFileURL()));
    EXPECT_EQ(take->file(), TakeFile::Written);
}

TEST_F(FailedFinishTest, FailedWriteStopsTheTakeAtOnceAndItsLengthIsWhatReachedTheDisk)
{
    openChannel();
    channel->setTriggerKind(TriggerKind::Manual);
    step(kSignalCooldown + 1);
    channel->toggleRecording();
    settle();
    step(3);
    ASSERT_EQ(session.started.size(), 1);
    const TakeRef take = session.started.first();
    QFile file(take->currentFileURL());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    // The disk fills up: the next frame's append fails, the take stops there and says so, without
    // waiting for anyone to stop it. Two frames reached the disk.
    recorders->failWrites = true;
    recorders->failFinish = true;
    recorders->fileHoldsFrames = true;
    recorders->lengthInFile = 2;
    step(1);
    EXPECT_TRUE(pumpUntil([&] { return session.finished.size() == 1; }));
    EXPECT_FALSE(channel->isRecording());
    EXPECT_EQ(channel->statusText(), "[A] 저장 실패: 디스크가 가득 찼습니다");
    EXPECT_EQ(session.messages.last(), "[A] 저장 실패: 디스크가 가득 찼습니다");
    EXPECT_EQ(take->durationFrames(), 2);
    EXPECT_TRUE(QFile::exists(take->currentFileURL()));
    EXPECT_EQ(session.messages.count("[A] 저장 실패: 디스크가 가득 찼습니다"), 1); // said once, not again at the finish
    step(5);
    {
        std::lock_guard lock(recorders->mutex);
        EXPECT_EQ(recorders->framesAppended.value(0), 4); // nothing after the failure
    }
    EXPECT_EQ(session.started.size(), 1);
}

TEST_F(ChannelTest, DiskTooFullForAFragmentRefusesTheStartOnceAndRecordsWhenThereIsRoomAgain)
{
    session.freeBytes = 3'000'000; // 3 MB: far less than two seconds of 1080p ProRes
    openChannel();
    VirtualCard::get().roll(deviceId, 1);
    step(kSignalCooldown + 1);
    EXPECT_EQ(recordersMade(), 0);
    EXPECT_EQ(session.clipNames, 0); // no take number used
    const QString said = channel->statusText();
    EXPECT_TRUE(said.startsWith("[A] 저장 실패: 저장 공간이 부족합니다: 남은 공간 3MB, 녹화에 필요한 공간 ")) << said.toStdString();
    EXPECT_TRUE(said.endsWith("MB — 공간이 생기면 다시 녹화합니다")) << said.toStdString();
    ASSERT_EQ(session.messages.size(), 1);
    EXPECT_EQ(session.messages.last(), said);

    // The camera keeps rolling: attempts come and go without a file, a number or another message.
    channel->setStatusText({});
    step(3 * kFailedCooldown + 3);
    EXPECT_EQ(recordersMade(), 0);
    EXPECT_EQ(session.clipNames, 0);
    EXPECT_EQ(session.messages.size(), 1);
    EXPECT_EQ(channel->statusText(), "");
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());

    // Some room made, not enough: the tile says the figures as they are now, and only the tile.
    session.freeBytes = 5'000'000;
    step(kFailedCooldown + 1);
    EXPECT_TRUE(channel->statusText().startsWith("[A] 저장 실패: 저장 공간이 부족합니다: 남은 공간 5MB, 녹화에 필요한 공간 "))
        << channel->statusText().toStdString();
    step(2 * kFailedCooldown + 2);
    EXPECT_EQ(session.messages.size(), 1);
    EXPECT_EQ(recordersMade(), 0);

    // Room again (files moved off the disk): the next attempt records, with the first take number.
    session.freeBytes = qint64(200'000'000'000);
    step(kFailedCooldown + 1);
    EXPECT_EQ(recordersMade(), 1);
    EXPECT_EQ(session.clipNames, 1);
    EXPECT_TRUE(channel->isRecording());

    // Full again later: said once more, for this new shortage.
    VirtualCard::get().roll(deviceId, 0);
    step(2);
    ASSERT_TRUE(pumpUntil([&] { return session.finished.size() == 1; }));
    session.freeBytes = 1'000'000;
    const qsizetype before = session.messages.size();
    VirtualCard::get().roll(deviceId, 1);
    step(kFailedCooldown + 2);
    EXPECT_EQ(session.messages.size(), before + 1);
    EXPECT_TRUE(session.messages.last().startsWith("[A] 저장 실패: 저장 공간이 부족합니다: 남은 공간 1MB"));
}

TEST_F(FailedFinishTest, TakeWhoseFileWasDeletedWhileRecordingSaysSoAndIsNotAWrittenTake)
{
    recorders->finishError = QStringLiteral("녹화 중에 파일이 지워졌습니다: A_T1.mov");
    recorders->fileDeleted = true;
    const TakeRef take = recordThenFailToFinish(std::nullopt, true);
    ASSERT_TRUE(take);
    EXPECT_EQ(take->file(), TakeFile::Missing);
    EXPECT_EQ(take->durationFrames(), 3);
}

TEST_F(FailedFinishTest, FileTheDiskCannotGiveBackKeepsTheLengthTheWriterCounted)
{
    // An I/O error 12 s into a take: the writer had handed 360 frames to the file whole, and reading the
    // file back fails.
    recorders->readBack = false;
    recorders->lengthInFile = 360;
    const TakeRef take = recordThenFailToFinish(std::nullopt, true);
    ASSERT_TRUE(take);
    EXPECT_EQ(take->durationFrames(), 360);
    EXPECT_EQ(take->file(), TakeFile::Unreadable);
    EXPECT_TRUE(QFile::exists(take->currentFileURL())); // kept as it was written
}

TEST_F(ChannelTest, SignalLossTextsAndTheirEnd)
{
    openChannel();
    channel->setTriggerKind(TriggerKind::Manual);
    step(8);
    EXPECT_TRUE(channel->hasSignal());

    VirtualCard::get().setSignal(deviceId, 0);
    step(1);
    EXPECT_FALSE(channel->hasSignal());
    EXPECT_EQ(channel->statusText(), "입력 신호 끊김");
    VirtualCard::get().setSignal(deviceId, 1);
    step(ChannelWork::kInterfaceUpdateEvery);
    EXPECT_TRUE(channel->hasSignal());
    EXPECT_EQ(channel->statusText(), "");

    channel->toggleRecording();
    settle();
    step(2);
    VirtualCard::get().setSignal(deviceId, 0);
    step(1);
    EXPECT_EQ(channel->statusText(), "신호 끊김 (캡쳐 유지 중)");
    VirtualCard::get().setSignal(deviceId, 1);
    step(8);
    EXPECT_EQ(channel->statusText(), "신호 끊김 (캡쳐 유지 중)"); // stays after the signal returns
    EXPECT_TRUE(channel->isRecording());                          // the take goes on
    EXPECT_EQ(framesAppended(0), 10);
}

TEST_F(ChannelTest, FormatChangeEndsTheTakeAndTheNextUsesTheNewFormat)
{
    openChannel();
    channel->setTriggerKind(TriggerKind::Manual);
    step(2);
    channel->toggleRecording();
    settle();
    step(2);
    VirtualCard::get().changeFormat(deviceId, "1080p25", 1);
    step(2);
    ASSERT_TRUE(pumpUntil([&] { return session.finished.size() == 1; }));
    EXPECT_FALSE(channel->isRecording());
    channel->toggleRecording();
    step(1);
    ASSERT_EQ(recordersMade(), 2);
    std::lock_guard lock(recorders->mutex);
    EXPECT_EQ(recorders->requests[1].rate, (FrameRate{1000, 25000}));
}

TEST_F(ChannelTest, AudioLevelsFollowTheToneAndFallOnSignalLoss)
{
    openChannel();
    step(4);
    EXPECT_GT(channel->audioLevelL(), 0.05f);
    EXPECT_GT(channel->audioLevelR(), 0.05f);
    EXPECT_LE(channel->audioLevelL(), 1.0f);
    VirtualCard::get().setSignal(deviceId, 0);
    step(1);
    EXPECT_EQ(channel->audioLevelL(), 0.0f);
    EXPECT_EQ(channel->audioLevelR(), 0.0f);
}

TEST_F(ChannelTest, TheInterfaceHearsOfTheSignalOnlyWhenItChangesAndOfBothLevelsOncePerPacket)
{
    openChannel();
    channel->setTriggerKind(TriggerKind::Manual);
    QSignalSpy signalSpy(channel.get(), &CaptureChannel::hasSignalChanged);
    QSignalSpy levelSpy(channel.get(), &CaptureChannel::audioLevelsChanged);
    VCardCounters before{};
    VirtualCard::get().counters(deviceId, &before);
    step(40);
    VCardCounters after{};
    VirtualCard::get().counters(deviceId, &after);
    EXPECT_TRUE(channel->hasSignal());
    EXPECT_EQ(signalSpy.count(), 1); // not once every 4th frame
    // One packet with every frame: each brings both levels in one change.
    EXPECT_EQ(levelSpy.count(), qsizetype(after.framesSent - before.framesSent));

    // A loss and the signal's return: one change each way.
    VirtualCard::get().setSignal(deviceId, 0);
    step(1);
    VirtualCard::get().setSignal(deviceId, 1);
    step(40);
    EXPECT_EQ(signalSpy.count(), 3);
    EXPECT_TRUE(channel->hasSignal());

    // A take's start reaches the channel as one change of each field it shows.
    QSignalSpy recordingSpy(channel.get(), &CaptureChannel::isRecordingChanged);
    QSignalSpy clipSpy(channel.get(), &CaptureChannel::currentClipNameChanged);
    QSignalSpy slateSpy(channel.get(), &CaptureChannel::latestSlateChanged);
    channel->toggleRecording();
    step(1);
    ASSERT_TRUE(channel->isRecording());
    EXPECT_EQ(recordingSpy.count(), 1);
    EXPECT_EQ(clipSpy.count(), 1);
    EXPECT_EQ(slateSpy.count(), 1);
    EXPECT_EQ(session.started.size(), 1);
    EXPECT_EQ(signalSpy.count(), 3);
}

TEST_F(ChannelTest, ReleasedChannelStillFinishesItsTake)
{
    openChannel();
    channel->setTriggerKind(TriggerKind::Manual);
    step(2);
    channel->toggleRecording();
    settle();
    step(3);
    device->stop(); // as the session does when the input disappears
    channel.reset();
    ASSERT_TRUE(pumpUntil([&] { return session.finished.size() == 1; }));
    EXPECT_EQ(session.finished.first()->durationFrames(), 3);
}

TEST_F(ChannelTest, TakeByHandWithTheMovieRecorderIsAPlayableMovie)
{
    // The application's own recorder and readers; only the session is a fake.
    ASSERT_NO_FATAL_FAILURE(startTakeOnTheMovieRecorder("Movie", 24));
    channel->toggleRecording();
    ASSERT_TRUE(pumpUntil([&] { return session.finished.size() == 1; }, 30000));
    int dropped = 0;
    static const QRegularExpression droppedText("^\\[A\\] ([0-9]+)프레임 누락$");
    for (const QString& message : session.messages) {
        if (const auto match = droppedText.match(message); match.hasMatch()) {
            dropped = match.captured(1).toInt();
        }
    }
    const TakeRef take = session.finished.first();
    EXPECT_EQ(take->durationFrames(), 24);
    ASSERT_TRUE(QFile::exists(take->fileURL)) << channel->statusText().toStdString();

    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                            "stream=nb_read_frames,codec_name", "-of", "csv=p=0", take->fileURL});
    ASSERT_TRUE(probe.waitForFinished(30000));
    const QString out = QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
    EXPECT_EQ(out, QStringLiteral("prores,%1").arg(24 - dropped));
    EXPECT_LT(dropped, 24);
}

namespace {

struct DroppedFramesCase {
    const char* name;
    int refused;          // frames the writer refuses in the middle of the take
    bool finishFails;     // the movie cannot be finished
    QStringList saidAfter; // the session's messages from the take's start on, the start's own blank excepted
};

class DroppedFramesAtTheEnd : public ChannelTest, public ::testing::WithParamInterface<DroppedFramesCase> {};

} // namespace

// A take that ends with frames its writer could not take says how many, once, when it ends; one without
// says nothing; one whose movie failed says only that.
TEST_P(DroppedFramesAtTheEnd, AreSaidWithTheirNumberInTheSessionsMessage)
{
    const DroppedFramesCase& c = GetParam();
    openChannel();
    channel->setTriggerKind(TriggerKind::Manual);
    step(2);
    channel->toggleRecording();
    settle();
    step(4);
    ASSERT_TRUE(channel->isRecording());
    ASSERT_FALSE(session.messages.isEmpty());
    EXPECT_EQ(session.messages.last(), ""); // the start clears the message
    const qsizetype atStart = session.messages.size();

    recorders->refuseFrames = c.refused;
    step(c.refused + 6);
    EXPECT_EQ(session.messages.size(), atStart) << "nothing is said while the take runs";
    recorders->failFinish = c.finishFails;
    recorders->fileHoldsFrames = true;
    channel->toggleRecording();
    ASSERT_TRUE(pumpUntil([&] { return session.finished.size() == 1; }));
    EXPECT_EQ(session.messages.mid(atStart), c.saidAfter);
    EXPECT_EQ(session.finished.first()->durationFrames(), 4 + c.refused + 6); // refused frames keep their place
    EXPECT_EQ(channel->statusText(), c.finishFails ? c.saidAfter.value(0) : QString()); // the tile's line is not for drops
}

INSTANTIATE_TEST_SUITE_P(
    Takes, DroppedFramesAtTheEnd,
    ::testing::Values(DroppedFramesCase{"NoneDropped", 0, false, {}},
                      DroppedFramesCase{"OneDropped", 1, false, {QStringLiteral("[A] 1프레임 누락")}},
                      DroppedFramesCase{"SeventeenDropped", 17, false, {QStringLiteral("[A] 17프레임 누락")}},
                      DroppedFramesCase{"DroppedInAMovieThatFailed", 3, true,
                                        {QStringLiteral("[A] 저장 실패: 디스크가 가득 찼습니다")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChannelTest, RecordingFolderDeletedMidTakeStopsTheTakeAtTheNextFragmentAndSaysSo)
{
    // The application's own recorder; the recording folder is deleted while the take runs.
    session.folder = folder.filePath("day");
    ASSERT_NO_FATAL_FAILURE(startTakeOnTheMovieRecorder("Movie", 12));
    ASSERT_TRUE(QDir(session.folder).removeRecursively());

    // The camera keeps sending: the take stops by itself once the writer's next fragment finds the file
    // gone (fragments are two seconds, 48 frames here), long before anyone stops it.
    int sent = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (channel->isRecording() && sent < 600 && std::chrono::steady_clock::now() < deadline) {
        step(1);
        pumpFor(20);
        ++sent;
    }
    const QString text = QStringLiteral("[A] 저장 실패: 녹화 중에 파일이 지워졌습니다: A_T1.mov");
    ASSERT_FALSE(channel->isRecording()) << "still recording " << sent << " frames after the folder was deleted";
    EXPECT_EQ(channel->statusText(), text);
    ASSERT_FALSE(session.messages.isEmpty());
    EXPECT_EQ(session.messages.last(), text);
    ASSERT_TRUE(pumpUntil([&] { return session.finished.size() == 1; }, 30000));
    EXPECT_EQ(session.messages.count(text), 1) << "said at once, not again when the movie is closed";
    EXPECT_EQ(session.finished.first()->file(), TakeFile::Missing);
    EXPECT_FALSE(QFileInfo::exists(session.folder));
}

namespace {

struct LetterWindowCase {
    const char* name;
    std::vector<std::optional<QString>> readings; // what the window's scans read, in order
    QString cameraName;                           // the channel's name afterwards ("A" by default)
    int scans;                                    // the scans made in the window
};

class CameraLetterWindow : public ChannelTest, public ::testing::WithParamInterface<LetterWindowCase> {};

} // namespace

// A letter is taken when two scans of the window read it; a reading of its own, or two that disagree,
// leave the name as it was. The window has six scans at most, every fifth frame with no scan in flight.
TEST_P(CameraLetterWindow, TakesALetterOnlyWhenTwoScansAgree)
{
    const LetterWindowCase& c = GetParam();
    openChannel();
    ASSERT_EQ(channel->cameraName(), "A");
    size_t next = 0;
    int made = 0;
    step(1); // the first frame of the window is scanned
    while (scans->cameraLetters.size() > 0) {
        ++made;
        step(3); // in flight: no further scan meanwhile
        ASSERT_EQ(scans->cameraLetters.size(), 1);
        std::function<void(std::optional<QString>)> done = scans->cameraLetters.takeFirst();
        ASSERT_LT(next, c.readings.size()) << "more scans than readings";
        std::thread([done, letter = c.readings[next++]] { done(letter); }).join();
        settle();
        step(ChannelWork::kCameraLetterScanEvery); // the next scan, if the window goes on
    }
    step(ChannelWork::kCameraLetterWindowFrames); // nothing more is scanned
    EXPECT_TRUE(scans->cameraLetters.isEmpty());
    EXPECT_EQ(made, c.scans);
    EXPECT_EQ(channel->cameraName(), c.cameraName);
    EXPECT_EQ(Settings::shared().text(Settings::deviceKey(SettingsKey::cameraNamePrefix, channel->deviceName())),
              c.cameraName == "A" ? QString() : c.cameraName);
}

INSTANTIATE_TEST_SUITE_P(
    Readings, CameraLetterWindow,
    ::testing::Values(
        LetterWindowCase{"TwoInARow", {"B", "B"}, "B", 2},
        LetterWindowCase{"MissBetween", {"B", std::nullopt, "B"}, "B", 3},
        LetterWindowCase{"OneMisreadingOutvoted", {"B", "D", "D"}, "D", 3},
        LetterWindowCase{"LastTwoScans", {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "C", "C"}, "C", 6},
        LetterWindowCase{"OneReadingAlone", {"B", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}, "A", 6},
        LetterWindowCase{"AllDisagree", {"B", "D", "C", "E", "F", "G"}, "A", 6},
        LetterWindowCase{"NothingRead", {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}, "A", 6}),
    [](const auto& info) { return std::string(info.param.name); });

// A letter taken in one window stays when the signal comes back and a single scan reads another; a scan
// still in flight when the signal went says nothing of the next window.
TEST_F(ChannelTest, ATakenCameraLetterIsReplacedOnlyByTwoAgreeingScansOfALaterWindow)
{
    openChannel();
    auto answerOldest = [&](const std::optional<QString>& letter) {
        ASSERT_FALSE(scans->cameraLetters.isEmpty());
        std::function<void(std::optional<QString>)> done = scans->cameraLetters.takeFirst();
        std::thread([done, letter] { done(letter); }).join();
        settle();
    };
    step(1);
    answerOldest(QStringLiteral("B"));
    step(ChannelWork::kCameraLetterScanEvery);
    answerOldest(QStringLiteral("B"));
    ASSERT_EQ(channel->cameraName(), "B");

    // Signal lost and back: a new window, whose one reading of "A" does not rename the camera.
    VirtualCard::get().setSignal(deviceId, 0);
    step(1);
    VirtualCard::get().setSignal(deviceId, 1);
    step(1);
    answerOldest(QStringLiteral("A"));
    step(ChannelWork::kCameraLetterScanEvery);
    // The signal goes while this scan is in flight; it reads "A" after the signal came back.
    ASSERT_EQ(scans->cameraLetters.size(), 1);
    VirtualCard::get().setSignal(deviceId, 0);
    step(1);
    VirtualCard::get().setSignal(deviceId, 1);
    step(1); // the new window's first frame: the old scan is still in flight, so it is not scanned
    answerOldest(QStringLiteral("A"));
    EXPECT_EQ(channel->cameraName(), "B");

    // Two agreeing scans of the new window do rename it.
    step(ChannelWork::kCameraLetterScanEvery);
    answerOldest(QStringLiteral("A"));
    EXPECT_EQ(channel->cameraName(), "B");
    step(ChannelWork::kCameraLetterScanEvery);
    answerOldest(QStringLiteral("A"));
    EXPECT_EQ(channel->cameraName(), "A");
}

namespace {

// An audio output whose sound server never answers: starting and stopping it wait until the test lets go.
struct UnansweringOutput : AudioOutput {
    struct Server {
        std::mutex mutex;
        std::condition_variable answered;
        bool answers = false; // called locked
        std::atomic<int> calls{0};
        void wait()
        {
            ++calls;
            std::unique_lock lock(mutex);
            answered.wait(lock, [&] { return answers; });
        }
        void answer()
        {
            std::lock_guard lock(mutex);
            answers = true;
            answered.notify_all();
        }
    };
    explicit UnansweringOutput(std::shared_ptr<Server> server) : server(std::move(server)) {}
    ~UnansweringOutput() override { server->wait(); }
    void start(std::shared_ptr<AudioQueue>, int) override { server->wait(); }
    void stop() override { server->wait(); }
    std::shared_ptr<Server> server;
};

} // namespace

TEST_F(ChannelTest, MonitoringSwitchedOnAndOffWithASoundServerThatNeverAnswersCostsNoFrame)
{
    auto server = std::make_shared<UnansweringOutput::Server>();
    struct Answer {
        std::shared_ptr<UnansweringOutput::Server> server;
        ~Answer() { server->answer(); } // whatever the test's outcome, the output's threads end
    } answerAtEnd{server};
    CaptureServices services = fakeServices();
    services.makeAudioOutput = [server] { return std::make_unique<UnansweringOutput>(server); };
    device = addDevice(uniqueName("Mon"));
    channel = CaptureChannel::create(device, 0, &session, services);
    channel->startDevice();
    ASSERT_TRUE(device->isRunning());
    VirtualCard::get().roll(deviceId, 1);
    step(kSignalCooldown + 1);
    ASSERT_EQ(recordersMade(), 1);

    // Far more frames than the card's pool holds go by while the outputs hang in their start and stop.
    int delivered = 1;
    for (int i = 0; i < 3; ++i) {
        channel->setIsMonitoring(true);
        step(20);
        channel->setIsMonitoring(false);
        step(40);
        delivered += 60;
    }
    EXPECT_TRUE(pumpUntil([&] { return server->calls.load() >= 3; }, 10000)); // the outputs were asked
    EXPECT_EQ(framesAppended(0), delivered);
    VirtualCard::get().roll(deviceId, 0);
    step(3);
    ASSERT_TRUE(pumpUntil([&] { return session.finished.size() == 1; }));
    EXPECT_EQ(session.finished.first()->durationFrames(), delivered);
}

TEST_F(ChannelTest, RecRunCameraRollingAtLaunchIsFollowedFromItsCutAndItsNextRollIsATake)
{
    openChannel(R"("timecode": {"run": "record"})");
    channel->setTriggerKind(TriggerKind::RecRun);
    settle();
    // Rolling before the first frame: the trigger learns on running timecode alone.
    VirtualCard::get().roll(deviceId, 1);
    step(kSignalCooldown + int(RecRunTrigger::kLearningFrames) + 10);
    EXPECT_EQ(recordersMade(), 0);
    // Cut for longer than a free-running camera's timecode stands still.
    VirtualCard::get().roll(deviceId, 0);
    step(int(RecRunTrigger::kLongestFreeRunHold) + 10);
    EXPECT_EQ(recordersMade(), 0);

    VirtualCard::get().roll(deviceId, 1);
    step(12);
    ASSERT_EQ(recordersMade(), 1);
    EXPECT_TRUE(channel->isRecording());
    VirtualCard::get().roll(deviceId, 0);
    step(5);
    ASSERT_TRUE(pumpUntil([&] { return session.finished.size() == 1; }));
    EXPECT_NEAR(session.finished.first()->durationFrames(), 12, 2);
}

TEST_F(ChannelTest, FreeRunningCameraWhoseTimecodeStandsStillForAWhileNeverStartsATake)
{
    openChannel();
    channel->setTriggerKind(TriggerKind::RecRun);
    settle();
    step(kSignalCooldown + int(RecRunTrigger::kLongestFreeRunHold) + 10); // learned: free-running
    constexpr int kRollSignals = VCARD_ROLL_ANC | VCARD_ROLL_TC_FLAG;
    for (const int hold : {1, 2, 3, 10, 44, 45, 60}) {
        SCOPED_TRACE(hold);
        // The camera never rolls; its timecode stands for hold frames (a re-preset, a menu change).
        VirtualCard::get().setRollSignals(deviceId, kRollSignals | VCARD_ROLL_RECORD_RUN);
        step(hold);
        VirtualCard::get().setRollSignals(deviceId, kRollSignals);
        step(150);
        EXPECT_EQ(recordersMade(), 0) << "frames of the take: " << framesAppended(0);
        EXPECT_FALSE(channel->isRecording());
    }
}

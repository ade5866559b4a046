// The session with real channels on the virtual card: arrival, removal and rejection of devices, the
// lowest free index, at most four channels, tiles, switches for all channels, recording all, and a device
// that leaves while it records.
#include "SessionFixture.h"

#include "Bridge/DLInputDevice.h"
#include "Capture/CaptureChannel.h"
#include "Platform/MainThread.h"
#include "Media/MovieWriter.h"
#include "Trigger/TriggerKind.h"
#include "VirtualCardControl.h"
#include "EventLoop.h"

#include "Platform/FolderBookmark.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <unistd.h>

namespace {


// A movie recorder that creates its file exclusively and counts what it gets.
struct RecorderLog {
    // The counters are atomic because recorders are made on a channel's queue while the test reads
    // the counts on the main thread.
    std::atomic<int> opened{0};
    std::atomic<int> finished{0};
    std::atomic<int> refused{0}; // the file existed already
};

// Owns the descriptor it is given and writes nothing to it: the file stays empty, and the frames
// are merely counted. The log is shared, so it lives as long as the last recorder that counts into
// it.
class FakeRecorder : public ChannelRecorder {
public:
    FakeRecorder(int fd, std::shared_ptr<RecorderLog> log) : m_fd(fd), m_log(std::move(log)) {}
    ~FakeRecorder() override
    {
        // A recorder dropped without finish still holds its descriptor; after finish it is -1 and
        // there is nothing left to close.
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    void appendVideo(const PixelBufferRef&, MediaTime) override { ++m_frames; }
    void appendAudio(const QByteArray&, int64_t, MediaTime) override {}
    void finish(Completion completion) override
    {
        ::close(m_fd);
        // Marked as closed, so that the destructor does not close the same number again, which the
        // system may have given to another file by then.
        m_fd = -1;
        ++m_log->finished;
        // Success is reported at once, on the caller's thread, and after the count was raised:
        // whoever sees the take end also sees it in finished.
        completion(true, std::nullopt);
    }
    int64_t framesWritten() const override { return m_frames; }
    int64_t droppedFrames() const override { return 0; }

private:
    int m_fd;
    std::shared_ptr<RecorderLog> m_log;
    int64_t m_frames = 0;
};

// Drives a CaptureSession from the card's side: a test adds devices, feeds them a counted number
// of frames and watches what the session makes of them. Frames are handled on the channels' own
// queues and the news of them reaches the main thread later, so a test steps the card first and
// then waits with pumpUntil before it looks at the session. Reading straight after a step would be
// a race.
class CaptureSessionDevicesTest : public SessionFixture {
protected:
    void SetUp() override
    {
        SessionFixture::SetUp();
        // The virtual card belongs to the whole process, not to the fixture. Without the reset,
        // devices left by another test would arrive in this one's session.
        vcard_reset();
    }
    // This runs before the fixture's members are destroyed, so a session held in m_started still
    // exists while the card is emptied.
    void TearDown() override { vcard_reset(); }

    CaptureSession::Environment environmentWithRecorder()
    {
        CaptureSession::Environment env = environment();
        // The maker captures its own copy of the shared log, because it is kept in the environment
        // and can be called long after this function has returned.
        env.channelServices.makeRecorder = [log = recorders](const RecorderRequest& request, QString* error)
            -> std::unique_ptr<ChannelRecorder> {
            // O_EXCL makes the open fail when the path exists, so two takes given the same name
            // show up in refused instead of writing into one file. Any other failure to open lands
            // in the same branch.
            const int fd = ::open(QFile::encodeName(request.filePath).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd < 0) {
                ++log->refused;
                *error = QStringLiteral("파일이 이미 있습니다");
                return nullptr;
            }
            ++log->opened;
            return std::make_unique<FakeRecorder>(fd, log);
        };
        // Both scanners answer "nothing found" from a thread of their own, so no slate or letter
        // read from a picture changes the names a test expects. The callback is copied into the
        // thread because the service returns at once.
        env.channelServices.scanSlate = [](PixelBufferRef, std::function<void(std::optional<SlateInfo>)> done) {
            std::thread([done] { done(std::nullopt); }).detach();
        };
        env.channelServices.scanCameraLetter = [](PixelBufferRef, std::function<void(std::optional<QString>)> done) {
            std::thread([done] { done(std::nullopt); }).detach();
        };
        return env;
    }

    CaptureSession& startedSession()
    {
        // The session is kept in the fixture so that the returned reference stays good to the end
        // of the test. A second call would destroy the first session and leave its reference
        // dangling.
        m_started = std::make_unique<CaptureSession>(environmentWithRecorder());
        m_started->startDevices();
        return *m_started;
    }

    static int addDevice(const QString& name)
    {
        // A "stepped" device gives frames when vcard_step asks for them, which is what lets tests
        // state exact lengths. The name goes into the JSON unescaped, so it must hold no quotes or
        // backslashes.
        const QByteArray description = QStringLiteral(R"({"name": "%1", "stepped": true})").arg(name).toUtf8();
        const int id = vcard_add_device(description.constData());
        // An EXPECT and not an ASSERT, because GoogleTest's ASSERT macros return without a value
        // and cannot stand in a function that returns one.
        EXPECT_GE(id, 0);
        return id;
    }

    QList<int> indices(const CaptureSession& s) const
    {
        // The indices come in the order of the channel list and are not sorted, so a comparison
        // checks the order as well.
        QList<int> out;
        for (const auto& channel : s.channels()) {
            out.append(channel->index);
        }
        return out;
    }

    std::shared_ptr<RecorderLog> recorders = std::make_shared<RecorderLog>();
    std::unique_ptr<CaptureSession> m_started;
};

TEST_F(CaptureSessionDevicesTest, FiveDevicesGiveFourChannelsAndTheFifthIsIgnored)
{
    for (int i = 1; i <= 5; ++i) {
        addDevice(QStringLiteral("Virtual %1").arg(i));
    }
    CaptureSession& s = startedSession();
    EXPECT_EQ(CaptureSession::current(), &s);
    // The wait asks for the finished check as well as the four channels, because the lines below
    // read its results.
    ASSERT_TRUE(pumpUntil([&] { return s.channels().size() == 4 && s.diagnostics().checked; }));
    EXPECT_EQ(indices(s), (QList<int>{0, 1, 2, 3}));
    EXPECT_EQ(s.diagnostics().acceptedNames.size(), 4);
    EXPECT_TRUE(s.diagnostics().discoveryStarted);
    EXPECT_EQ(s.displayOrder().size(), 4);
    EXPECT_EQ(s.visibleChannelIDs().size(), 4);
    // A device beyond the fourth is no error: it is missing from the accepted names, but neither
    // the message nor the diagnostics speak of it.
    EXPECT_EQ(s.message(), "");
    EXPECT_FALSE(s.diagnostics().problem());
}

TEST_F(CaptureSessionDevicesTest, ARemovedChannelsIndexGoesToTheNextDevice)
{
    addDevice("Cam 0");
    const int second = addDevice("Cam 1");
    addDevice("Cam 2");
    CaptureSession& s = startedSession();
    ASSERT_TRUE(pumpUntil([&] { return s.channels().size() == 3; }));
    // The channel is looked up by name and its index read from it, so the test does not depend on
    // the order in which the three arrived. The copy keeps the channel alive after the session
    // drops it.
    const auto leaving = *std::find_if(s.channels().begin(), s.channels().end(),
                                       [](const auto& c) { return c->deviceName() == "Cam 1"; });
    const QUuid leavingId = leaving->id;
    const int leavingIndex = leaving->index;
    // The focus is put on the channel about to leave, so that its removal has a focus to clear.
    s.setFocusedChannelID(leavingId);

    vcard_remove_device(second);
    ASSERT_TRUE(pumpUntil([&] { return s.channels().size() == 2; }));
    EXPECT_FALSE(s.focusedChannelID());
    EXPECT_FALSE(s.displayOrder().contains(leavingId));
    EXPECT_FALSE(s.visibleChannelIDs().contains(leavingId));
    EXPECT_FALSE(s.diagnostics().acceptedNames.contains("Cam 1"));

    addDevice("Cam 3");
    ASSERT_TRUE(pumpUntil([&] { return s.channels().size() == 3; }));
    // The freed index is used again before a higher one: if index 1 left 0 and 2 behind, the
    // newcomer gets 1, not 3. It still goes to the end of both lists, so a channel's place in the
    // list is not its index.
    EXPECT_EQ(s.channels().last()->index, leavingIndex);
    EXPECT_EQ(s.displayOrder().last(), s.channels().last()->id);
}

TEST_F(CaptureSessionDevicesTest, WithoutDevicesTheCheckSaysSoAndTheLastRemovalClearsTheMessage)
{
    CaptureSession& s = startedSession();
    ASSERT_TRUE(pumpUntil([&] { return s.diagnostics().checked; }));
    // Two texts for one state: the message says there is no capture device, while the diagnostics
    // add that the driver is fine and that cable, power and Thunderbolt should be checked.
    EXPECT_EQ(s.message(), "캡처 장치가 없습니다.");
    EXPECT_EQ(s.diagnostics().problem(), "드라이버는 정상이지만 연결된 장비를 찾지 못했습니다. 케이블·전원·Thunderbolt 연결을 확인하세요.");

    const int id = addDevice("Late");
    ASSERT_TRUE(pumpUntil([&] { return s.channels().size() == 1; }));
    EXPECT_EQ(s.message(), "");
    // Any text will do: the removal of the last device must clear whatever the message holds, not
    // just a text about devices.
    s.setMessage("x");
    vcard_remove_device(id);
    ASSERT_TRUE(pumpUntil([&] { return s.channels().isEmpty(); }));
    EXPECT_EQ(s.message(), "");
}

TEST_F(CaptureSessionDevicesTest, TheStoredNamingFormatIsReadWhenDevicesStart)
{
    // Just the separator is stored. The other fields take their defaults, such as three digits for
    // the scene, and the completed format is written back.
    store->setValue(SettingsKey::namingFormat, QByteArray(R"({"separator":"."})"));
    CaptureSession& s = startedSession();
    EXPECT_EQ(s.namingFormat().separator, ".");
    EXPECT_EQ(s.namingFormat().sceneDigits, 3);
    EXPECT_EQ(NamingFormat::fromJson(store->data(SettingsKey::namingFormat)), s.namingFormat()); // stored in full

    // A hand-edited width no one could choose is refused; the format stays and so does the stored text.
    const QByteArray absurd = R"({"takeDigits":100000})";
    store->setValue(SettingsKey::namingFormat, absurd);
    // A new session is needed because the format is read when devices start, and the first session
    // has already done that.
    CaptureSession second(environment());
    second.startDevices();
    EXPECT_EQ(second.namingFormat(), NamingFormat());
    EXPECT_EQ(store->data(SettingsKey::namingFormat), absurd);
}

TEST_F(CaptureSessionDevicesTest, SessionsOnTwoStoresKeepTheirChannelsSettingsApart)
{
    QTemporaryDir otherDir;
    Settings otherStore(otherDir.filePath("settings.ini"));
    CaptureSession::Environment otherEnvironment = environment();
    otherEnvironment.settings = &otherStore;
    // Hands the device straight to the session, past discovery, so the channel is there as soon as
    // deviceArrived returns and no pumping is needed. Each call adds another virtual device of the
    // same name.
    auto arrive = [](CaptureSession& s) {
        const int id = addDevice("Shared Cam"); // one display name, so one key in each store
        s.deviceArrived(DLInputDevice::create(static_cast<IDeckLink*>(vcard_device_object(id))));
        EXPECT_EQ(s.channels().size(), 1);
        return s.channels().last();
    };
    const QString shared = QStringLiteral("Shared Cam");
    {
        // The inner block ends both sessions before the stores are read, so what is found below is
        // what they left behind and not something a live channel still holds.
        CaptureSession first(environment());
        CaptureSession second(otherEnvironment);
        const auto a = arrive(first);
        const auto b = arrive(second);
        a->setCameraName("Z");
        a->setScene("12");
        a->setTriggerKind(TriggerKind::Manual);
        b->setCut("7");
        // Each session meets the camera as its first channel, so b has the letter "A" and an empty
        // scene in spite of a's "Z" and "12", and a keeps the cut "001" in spite of b's "7".
        EXPECT_EQ(b->cameraName(), "A");
        EXPECT_EQ(b->scene(), "");
        EXPECT_EQ(a->cut(), "001");
    }
    // Each store holds its own session's channel, and the application's store neither.
    EXPECT_EQ(AppSettings(*store).device(shared).naming("A").cameraName, "Z");
    EXPECT_EQ(AppSettings(*store).device(shared).triggerKind(), TriggerKind::Manual);
    EXPECT_EQ(AppSettings(otherStore).device(shared).naming("A").cameraName, "A");
    EXPECT_EQ(AppSettings(otherStore).device(shared).naming("A").cut, "7");
    // Nobody set a trigger on b, yet its store gives one back. The next line shows that a store
    // which never met the camera gives none.
    EXPECT_EQ(AppSettings(otherStore).device(shared).triggerKind(), TriggerKind::CameraFlag);
    EXPECT_FALSE(AppSettings(Settings::shared()).device(shared).triggerKind());

    // A later session on either store gives the camera back what that store kept.
    CaptureSession again(otherEnvironment);
    const auto c = arrive(again);
    EXPECT_EQ(c->cameraName(), "A");
    EXPECT_EQ(c->cut(), "7");
    EXPECT_EQ(c->scene(), "");
}

TEST_F(CaptureSessionDevicesTest, RejectedDevicesAreListedOnce)
{
    vcard_add_device(R"({"name": "Output", "kind": "outputOnly"})");
    CaptureSession& s = startedSession();
    ASSERT_TRUE(pumpUntil([&] { return s.diagnostics().checked; }));
    ASSERT_EQ(s.diagnostics().rejected.size(), 1);
    EXPECT_EQ(s.diagnostics().rejected[0].name, "Output");
    // The same name with the same reason adds nothing; the same name with another reason is a
    // second entry. So the pair is compared, not the name alone.
    s.deviceRejected("Output", s.diagnostics().rejected[0].reason);
    EXPECT_EQ(s.diagnostics().rejected.size(), 1);
    s.deviceRejected("Output", "another reason");
    EXPECT_EQ(s.diagnostics().rejected.size(), 2);
    EXPECT_TRUE(s.diagnostics().problem()->startsWith("Output: "));
}

TEST_F(CaptureSessionDevicesTest, TilesVisibilityFocusAndOrder)
{
    addDevice("T0");
    addDevice("T1");
    CaptureSession& s = startedSession();
    ASSERT_TRUE(pumpUntil([&] { return s.channels().size() == 2; }));
    // The ids are copied out first, because the swaps below change the order they were read from.
    const QUuid a = s.displayOrder()[0], b = s.displayOrder()[1];

    s.setVisibility(false, a);
    EXPECT_EQ(s.visibleChannelIDs(), QSet<QUuid>{b});
    s.setVisibility(false, b); // the last visible camera stays
    EXPECT_EQ(s.visibleChannelIDs(), QSet<QUuid>{b});
    s.setVisibility(true, a);
    EXPECT_EQ(s.visibleChannelIDs().size(), 2);

    s.swapFocusedWith(b); // no focus yet: only focuses
    EXPECT_EQ(s.displayOrder(), (QList<QUuid>{a, b}));
    EXPECT_EQ(s.focusedChannelID(), b);
    // With b in focus, this swaps the places of a and b and moves the focus to a: the order a, b
    // becomes b, a.
    s.swapFocusedWith(a);
    EXPECT_EQ(s.displayOrder(), (QList<QUuid>{b, a}));
    EXPECT_EQ(s.focusedChannelID(), a);
    // A tile swapped with itself and an id that belongs to no channel both leave the order as it
    // was.
    s.swapDisplayOrder(a, a);
    s.swapDisplayOrder(a, QUuid::createUuid());
    EXPECT_EQ(s.displayOrder(), (QList<QUuid>{b, a}));
    s.swapDisplayOrder(a, b);
    EXPECT_EQ(s.displayOrder(), (QList<QUuid>{a, b}));
}

TEST_F(CaptureSessionDevicesTest, SwitchesActOnEveryChannel)
{
    addDevice("S0");
    addDevice("S1");
    CaptureSession& s = startedSession();
    ASSERT_TRUE(pumpUntil([&] { return s.channels().size() == 2; }));
    for (const auto& channel : s.channels()) {
        EXPECT_EQ(channel->triggerKind(), TriggerKind::CameraFlag);
    }
    // Turning the automatic trigger off reaches each channel and is also stored under that
    // device's own key, as the label of the kind.
    s.setIsAutoTrigger(false);
    for (const auto& channel : s.channels()) {
        EXPECT_EQ(channel->triggerKind(), TriggerKind::Manual);
        EXPECT_EQ(store->text(Settings::deviceKey(SettingsKey::triggerPrefix, channel->deviceName())),
                  triggerKindLabel(TriggerKind::Manual));
    }
    // Moved away from 1, so that the global test switch can be seen to start the count again.
    s.channels()[0]->setTestTakeCounter(7);
    s.setIsGlobalTest(true);
    s.setIsGlobalFps(true);
    for (const auto& channel : s.channels()) {
        EXPECT_TRUE(channel->includeTestInName());
        EXPECT_EQ(channel->testTakeCounter(), 1);
        EXPECT_TRUE(channel->includeFpsInName());
    }
}

TEST_F(CaptureSessionDevicesTest, NamingCallsReadAndWriteTheChannel)
{
    addDevice("N0");
    CaptureSession& s = startedSession();
    ASSERT_TRUE(pumpUntil([&] { return s.channels().size() == 1; }));
    CaptureChannel& channel = *s.channels()[0];
    channel.setScene("12");
    channel.setCut("3");
    // The key that take numbers are counted under uses scene, cut and camera as typed, without
    // padding: "12_3_A", where the file name has S012 and C003.
    EXPECT_EQ(s.counterKey(channel), "12_3_A");
    s.setNextTakeNumber(4, channel);
    EXPECT_EQ(s.nextTakeNumber(channel), 4);
    // The name pads scene and cut to three digits and the take to two: 12, 3 and 4 become S012,
    // C003 and T04. The number used can be asked for afterwards with takeIssued.
    EXPECT_EQ(s.generateClipName(channel, {}, QString()), "S012_C003_T04_A");
    EXPECT_EQ(s.takeIssued(channel)->take, 4);

    channel.setIncludeTestInName(true);
    // A test name carries the test count in place of the take number. Making the name uses up the
    // count, so it goes from 1 to 2.
    EXPECT_EQ(s.generateClipName(channel, {}, QString()), "S012_C003_A_TEST1");
    EXPECT_EQ(channel.testTakeCounter(), 2);

    // The slate renames the file and moves the channel to the slate's scene.
    const QString folder = s.recordingFolder();
    QDir().mkpath(folder);
    // applySlate renames a file on disk, so an empty one has to stand under the take's present
    // name.
    QFile file(QDir(folder).filePath("S012_C003_A_TEST1.mov"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    auto take = std::make_shared<Take>("S012_C003_A_TEST1", "A", file.fileName(), FrameRate{1000, 24000});
    // The slate gives a scene and a take but no cut, so the cut 3 stays from the channel: scene 15
    // and take 4 make S015_C003_T04_A.
    SlateInfo slate;
    slate.scene = "15";
    slate.take = "4";
    s.applySlate(slate, take, channel);
    EXPECT_EQ(channel.scene(), "15");
    EXPECT_EQ(take->renamedFileURL(), QDir(folder).filePath("S015_C003_T04_A.mov"));
}

TEST_F(CaptureSessionDevicesTest, AStoredTestCountBeyondThirtyTwoBitsReadsBackAndCountsOn)
{
    // 4294967296 is 2 to the 32nd, the first count that 32 bits cannot hold; cut to 32 bits it
    // would become 0. It is stored before the device arrives, because the channel takes its naming
    // from the store on arrival.
    QVariantMap naming{{"scene", "12"}, {"cut", "3"}, {"includeTest", "1"}, {"testCounter", "4294967296"}};
    store->setValue(Settings::deviceKey(SettingsKey::namingPrefix, "Count 64"), naming);
    addDevice("Count 64");
    CaptureSession& s = startedSession();
    ASSERT_TRUE(pumpUntil([&] { return s.channels().size() == 1; }));
    CaptureChannel& channel = *s.channels()[0];
    EXPECT_EQ(channel.testTakeCounter(), 4294967296LL);
    // The name uses the count as read, and the store then holds one more, 4294967297.
    EXPECT_EQ(s.generateClipName(channel, {}, QString()), "S012_C003_A_TEST4294967296");
    const QVariantMap saved = store->value(Settings::deviceKey(SettingsKey::namingPrefix, "Count 64")).toMap();
    EXPECT_EQ(saved.value("testCounter").toString(), "4294967297");

    channel.setIncludeTestInName(false);
    // Three thousand million lies above 2147483647, the largest signed 32-bit number. The two
    // digits of a take are a least width, so the longer number appears in full.
    s.setNextTakeNumber(3'000'000'000LL, channel);
    EXPECT_EQ(s.nextTakeNumber(channel), 3'000'000'000LL);
    EXPECT_EQ(s.generateClipName(channel, {}, QString()), "S012_C003_T3000000000_A");
    EXPECT_EQ(s.takeIssued(channel)->take, 3'000'000'000LL);
}

TEST_F(CaptureSessionDevicesTest, NothingIsRecordedWhileTheFoldersDiskIsNotMounted)
{
    // A folder chosen on a card that is not in the reader: its path names an empty mount point.
    const QString disk = dir.filePath("media/Card"), chosen = dir.filePath("media/Card/Takes");
    QDir().mkpath(disk);
    // A real bookmark is made for the existing folder and then edited to say that the folder is
    // the root of a volume. No disk is mounted there, which is how a card missing from the reader
    // looks.
    QJsonObject record = QJsonDocument::fromJson(*FolderBookmark::create(disk)).object();
    record["path"] = chosen;
    record["volumeRoot"] = disk;
    store->setValue(SettingsKey::outputFolderBookmark, QJsonDocument(record).toJson(QJsonDocument::Compact));
    // The first text stands from the start and says that the recording folder's disk is not
    // connected. The second answers an attempt to record, so it begins with the camera's letter
    // and adds that nothing is recorded.
    const QString missing =
        "녹화 폴더의 디스크가 연결되어 있지 않습니다: " + chosen + " — 디스크를 연결하거나 다른 폴더를 선택하세요";
    const QString refused = "[A] 녹화 폴더의 디스크가 연결되어 있지 않아 녹화하지 않습니다: " + chosen +
                            " — 디스크를 연결하거나 다른 폴더를 선택하세요";

    const int id = addDevice("Away 0");
    CaptureSession& s = startedSession();
    ASSERT_TRUE(pumpUntil([&] { return s.channels().size() == 1; }));
    EXPECT_EQ(s.message(), missing); // the arrival of a camera does not hide it
    s.setIsAutoTrigger(false);
    auto channel = s.channels()[0];
    channel->setScene("12");
    channel->setCut("3");
    vcard_step(id, 8);
    ASSERT_TRUE(pumpUntil([&] { return channel->hasSignal(); }));

    // Every attempt says so, on the channel's line and in the message, and uses no take number.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Cleared before each attempt, or the wait below would be satisfied by the text of the
        // attempt before.
        s.setMessage({});
        s.toggleAllRecording();
        vcard_step(id, 1); // a take by hand would begin with this frame
        ASSERT_TRUE(pumpUntil([&] { return !s.message().isEmpty(); }));
        EXPECT_EQ(s.message(), refused);
        EXPECT_EQ(channel->statusText(), refused);
        vcard_step(id, 2);
    }
    EXPECT_EQ(recorders->opened.load(), 0);
    EXPECT_EQ(s.recordingCount(), 0);
    // The folder must not be made under the empty mount point, where takes would land on the wrong
    // disk without a word.
    EXPECT_FALSE(QFileInfo::exists(chosen));
    EXPECT_EQ(s.nextTakeNumber(*channel), 1);

    // Another folder chosen: the next attempt records there.
    s.setFolderChooser([&](const QString&) { return std::optional<QString>(dir.filePath("Local")); });
    // This asks the chooser set above instead of opening a dialog. The test never creates "Local";
    // the file found there as T01 shows that the refused attempts used up no number.
    s.changeOutputFolder();
    s.toggleAllRecording();
    vcard_step(id, 1);
    ASSERT_TRUE(pumpUntil([&] { return s.recordingCount() == 1; }));
    EXPECT_TRUE(QFile::exists(QDir(dir.filePath("Local")).filePath("S012_C003_T01_A.mov")));
    s.stopAllRecording();
    ASSERT_TRUE(pumpUntil([&] { return s.recordingCount() == 0; }));
}

TEST_F(CaptureSessionDevicesTest, ADeviceRemovedWhileRecordingLeavesAFinishedMovieWhileAViewHoldsTheChannel)
{
    // The application's own movie recorder; readers that never read anything.
    CaptureSession::Environment env = environmentWithRecorder();
    env.channelServices.makeRecorder = nullptr;
    CaptureSession s(env);
    const int id = addDevice("Rec 0");
    s.startDevices();
    ASSERT_TRUE(pumpUntil([&] { return s.channels().size() == 1; }));
    s.setIsAutoTrigger(false);
    const auto channel = s.channels()[0]; // as a camera tile holds it
    vcard_step(id, 8);
    ASSERT_TRUE(pumpUntil([&] { return channel->hasSignal(); }));

    s.toggleAllRecording();
    vcard_step(id, 1); // the take begins with this frame
    ASSERT_TRUE(pumpUntil([&] { return s.recordingCount() == 1; }));
    EXPECT_EQ(activeSleepActivities, 1);
    // Nine frames after the one that began the take make the ten checked below.
    vcard_step(id, 9);
    ASSERT_EQ(s.takeGroups().size(), 1);
    const TakeRef take = s.takeGroups().first()->takes().first();

    vcard_remove_device(id);
    // A longer wait than elsewhere, because a real movie has to be written and closed after the
    // device has gone.
    ASSERT_TRUE(pumpUntil([&] { return s.recordingCount() == 0; }, 30000));
    EXPECT_TRUE(s.channels().isEmpty());
    EXPECT_TRUE(take->isClosed());
    EXPECT_EQ(take->durationFrames(), 10);
    EXPECT_EQ(activeSleepActivities, 0);
    EXPECT_FALSE(channel->isRecording());

    // A closed movie: every frame the recorder took is read back.
    QProcess probe;
    // ffprobe decodes the file to count its frames and prints codec and count on one line, such as
    // "prores,10". It has to be found on the PATH of the machine that runs the tests.
    probe.start("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                            "stream=nb_read_frames,codec_name", "-of", "csv=p=0", take->fileURL});
    ASSERT_TRUE(probe.waitForFinished(30000));
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    const QStringList out = QString::fromUtf8(probe.readAllStandardOutput()).trimmed().split(',');
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0], "prores");
    // The file is held to a range of one to ten frames, though the take counts ten. The test that
    // quits mid-take asks for an exact count.
    EXPECT_GT(out[1].toInt(), 0);
    EXPECT_LE(out[1].toInt(), 10);

    // The channel a view still holds can start nothing without its input.
    channel->toggleRecording();
    // The refusal arrives as status text on the channel, saying that there is no input signal and
    // so nothing can be recorded.
    ASSERT_TRUE(pumpUntil([&] { return !channel->statusText().isEmpty(); }));
    EXPECT_EQ(channel->statusText(), "입력 신호 없음 → 녹화할 수 없음");
    EXPECT_EQ(s.recordingCount(), 0);
}

TEST_F(CaptureSessionDevicesTest, QuittingMidTakeClosesEveryMovieWhole)
{
    // The application's own movie recorder, two cameras; one records when the application ends.
    CaptureSession::Environment env = environmentWithRecorder();
    env.channelServices.makeRecorder = nullptr;
    CaptureSession s(env);
    const int first = addDevice("Quit 0");
    const int second = addDevice("Quit 1");
    s.startDevices();
    ASSERT_TRUE(pumpUntil([&] { return s.channels().size() == 2; }));
    s.setIsAutoTrigger(false);
    vcard_step(first, 8);
    vcard_step(second, 8);
    ASSERT_TRUE(pumpUntil([&] { return s.channels()[0]->hasSignal() && s.channels()[1]->hasSignal(); }));
    // One camera records and the other merely has a signal, so closing has to deal with both
    // states at once.
    s.channels()[0]->toggleRecording();
    vcard_step(first, 12); // the take begins with the first of these
    ASSERT_TRUE(pumpUntil([&] { return s.recordingCount() == 1; }));
    const TakeRef take = s.takeGroups().first()->takes().first();
    EXPECT_FALSE(s.allMoviesClosed());

    // No pumpUntil follows: the call itself waits, up to the given limit, and the checks below
    // must hold as soon as it returns.
    ASSERT_TRUE(s.closeAllMovies(30000));
    EXPECT_TRUE(s.allMoviesClosed());
    EXPECT_EQ(MovieWriter::writersAtWork(), 0);
    EXPECT_EQ(s.recordingCount(), 0);
    EXPECT_TRUE(take->isClosed());
    EXPECT_EQ(take->durationFrames(), 12);

    // Read from outside: a whole movie with every frame of the take.
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                            "stream=nb_read_frames,codec_name", "-of", "csv=p=0", take->fileURL});
    ASSERT_TRUE(probe.waitForFinished(30000));
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), "prores,12");

    // The inputs are stopped: frames no longer reach the application.
    EXPECT_EQ(vcard_step(first, 1), 0);
}

TEST_F(CaptureSessionDevicesTest, RecordAllStartsAndStopsTheVisibleChannelsWithUniqueFiles)
{
    // Two cameras with the same letter and no scene: both would be named by the same timecode.
    const int a = addDevice("Same A");
    const int b = addDevice("Same B");
    // The letters are stored before the devices arrive, since a channel takes its name on arrival.
    // Sharing "A" is what would give both takes the same file name.
    store->setValue(Settings::deviceKey(SettingsKey::cameraNamePrefix, "Same A"), "A");
    store->setValue(Settings::deviceKey(SettingsKey::cameraNamePrefix, "Same B"), "A");
    CaptureSession& s = startedSession();
    ASSERT_TRUE(pumpUntil([&] { return s.channels().size() == 2; }));
    s.setIsAutoTrigger(false);
    vcard_step(a, 8);
    vcard_step(b, 8);
    ASSERT_TRUE(pumpUntil([&] { return s.anySignal() && s.channels()[0]->hasSignal() && s.channels()[1]->hasSignal(); }));

    s.toggleAllRecording();
    vcard_step(a, 1); // each take begins with its camera's next frame
    vcard_step(b, 1);
    ASSERT_TRUE(pumpUntil([&] { return s.recordingCount() == 2; }));
    EXPECT_EQ(recorders->opened.load(), 2);
    // The fake recorder refuses an existing path, so two opened and none refused means that the
    // names were already different when the files were made.
    EXPECT_EQ(recorders->refused.load(), 0);
    // Same camera letter: each take opens a group of its own. Both are stamped with the session's clock.
    ASSERT_EQ(s.takeGroups().size(), 2);
    const QList<TakeRef> takes = s.takeGroups()[0]->takes() + s.takeGroups()[1]->takes();
    ASSERT_EQ(takes.size(), 2);
    EXPECT_EQ(takes[0]->startedAt, clock);
    EXPECT_EQ(takes[1]->startedAt, clock);
    EXPECT_NE(takes[0]->fileURL, takes[1]->fileURL);

    s.stopAllRecording();
    ASSERT_TRUE(pumpUntil([&] { return s.recordingCount() == 0; }));
    EXPECT_EQ(recorders->finished.load(), 2);
}

TEST_F(CaptureSessionDevicesTest, RecordAllStartsAndStopsTheShownCamerasAndLeavesAHiddenOneRecording)
{
    const int a = addDevice("Shown A");
    const int b = addDevice("Shown B");
    const int h = addDevice("Hidden H");
    CaptureSession& s = startedSession();
    ASSERT_TRUE(pumpUntil([&] { return s.channels().size() == 3; }));
    s.setIsAutoTrigger(false);
    const auto shownA = s.channels()[0];
    const auto shownB = s.channels()[1];
    // The third device added is taken to be the third channel. If that did not hold, the wait for
    // hidden to record after vcard_roll(h) would fail.
    const auto hidden = s.channels()[2];
    // The hidden camera records by its own flag.
    hidden->setTriggerKind(TriggerKind::CameraFlag);
    for (const int id : {a, b, h}) {
        vcard_step(id, 8);
    }
    ASSERT_TRUE(pumpUntil([&] { return shownA->hasSignal() && shownB->hasSignal() && hidden->hasSignal(); }));
    vcard_roll(h, 1);
    vcard_step(h, 100); // past the cool-down that follows the signal's arrival
    ASSERT_TRUE(pumpUntil([&] { return hidden->isRecording() && s.recordingCount() == 1; }));
    // Hidden after its take has begun, so that the test starts with a recording no tile shows.
    s.setVisibility(false, hidden->id);
    ASSERT_FALSE(s.visibleChannelIDs().contains(hidden->id));

    // Nothing shown records: the press starts the shown cameras, and the hidden one's take goes on.
    s.toggleAllRecording();
    // The hidden camera is stepped as well, so a stop meant for it would have a frame to act on
    // and would show in the checks.
    for (const int id : {a, b, h}) {
        vcard_step(id, 1);
    }
    ASSERT_TRUE(pumpUntil([&] { return s.recordingCount() == 3; }));
    EXPECT_TRUE(shownA->isRecording());
    EXPECT_TRUE(shownB->isRecording());
    EXPECT_TRUE(hidden->isRecording());
    EXPECT_EQ(recorders->opened.load(), 3);

    // Pressed again, it stops the shown cameras only.
    s.toggleAllRecording();
    for (const int id : {a, b, h}) {
        vcard_step(id, 2);
    }
    ASSERT_TRUE(pumpUntil([&] { return s.recordingCount() == 1; }));
    EXPECT_FALSE(shownA->isRecording());
    EXPECT_FALSE(shownB->isRecording());
    EXPECT_TRUE(hidden->isRecording());
    // Two finished and still three opened: the hidden camera's take went on and was not ended and
    // begun again.
    EXPECT_EQ(recorders->finished.load(), 2);
    EXPECT_EQ(recorders->opened.load(), 3);

    // Stopping all, as at quit, stops the hidden camera too.
    s.stopAllRecording();
    vcard_step(h, 1);
    ASSERT_TRUE(pumpUntil([&] { return s.recordingCount() == 0; }));
    EXPECT_FALSE(hidden->isRecording());
}

TEST_F(CaptureSessionDevicesTest, CamerasRecordedTogetherFormOneGroupOnTheSessionsClock)
{
    // No letters are stored for these two, unlike in the test where both are "A". Takes of
    // different cameras begun at one time share a group.
    const int a = addDevice("Group A");
    const int b = addDevice("Group F");
    CaptureSession& s = startedSession();
    ASSERT_TRUE(pumpUntil([&] { return s.channels().size() == 2; }));
    s.setIsAutoTrigger(false);
    vcard_step(a, 8);
    vcard_step(b, 8);
    ASSERT_TRUE(pumpUntil([&] { return s.channels()[0]->hasSignal() && s.channels()[1]->hasSignal(); }));

    s.toggleAllRecording();
    vcard_step(a, 1);
    vcard_step(b, 1);
    ASSERT_TRUE(pumpUntil([&] { return s.recordingCount() == 2; }));
    // The fixture's clock stands still far from today's date: a take stamped by the wall clock would
    // open a group of its own.
    ASSERT_EQ(s.takeGroups().size(), 1);
    // Both takes are in the one group, so the second camera joined the group that the first one's
    // take had opened.
    EXPECT_EQ(s.takeGroups().first()->takes().size(), 2);

    s.stopAllRecording();
    ASSERT_TRUE(pumpUntil([&] { return s.recordingCount() == 0; }));
}

} // namespace

// Stop pressed right after a start, while the news that the take began is still on its way to the main
// thread: the take that the channel's queue already began is stopped too, not left recording.
TEST_F(CaptureSessionDevicesTest, StopAllStopsATakeWhoseStartHasNotReachedTheMainThread)
{
    CaptureSession::Environment env = environmentWithRecorder();
    // The maker needs the session, but the session is built from the environment that holds the
    // maker. So the maker captures this pointer by reference, and it is filled in before any
    // device starts.
    CaptureSession* session = nullptr;
    // The fixture's maker is copied into the capture before the assignment replaces it, so the new
    // maker can still call it.
    env.channelServices.makeRecorder = [make = env.channelServices.makeRecorder, &session](const RecorderRequest& request,
                                                                                           QString* error) {
        // The recorder is made first and the stop is posted before it is handed back. The channel
        // can report the take no earlier than that, so the main thread meets the stop first.
        auto recorder = make(request, error);
        // The operator's stop reaches the main thread ahead of the news of the take it stops.
        QMetaObject::invokeMethod(qApp, [&session] { session->stopAllRecording(); }, Qt::QueuedConnection);
        return recorder;
    };
    CaptureSession s(env);
    session = &s;
    const int id = addDevice("Quick 0");
    s.startDevices();
    ASSERT_TRUE(pumpUntil([&] { return s.channels().size() == 1; }));
    s.setIsAutoTrigger(false);
    const auto channel = s.channels()[0];
    vcard_step(id, 8);
    ASSERT_TRUE(pumpUntil([&] { return channel->hasSignal(); }));

    s.toggleAllRecording();
    vcard_step(id, 1); // the take begins with this frame
    ASSERT_TRUE(pumpUntil([&] { return recorders->opened.load() == 1; }));
    // More frames for the take to run on with, if the early stop had been lost.
    vcard_step(id, 2);
    // The test itself calls no stop after the start: the one posted by the maker has to end the
    // take.
    ASSERT_TRUE(pumpUntil([&] { return recorders->finished.load() == 1; }));
    ASSERT_TRUE(pumpUntil([&] { return !channel->isRecording() && s.recordingCount() == 0; }));
    EXPECT_EQ(recorders->opened.load(), 1);
}

// Channel state: per-device settings and their defaults, setters' side effects, opening and switching
// the input, the HDMI rule, monitoring.
#include "ChannelFixture.h"

#include <QSignalSpy>

namespace {

// Checks what a CaptureChannel publishes and what it writes to the shared settings store, with the
// virtual card as its input. Tests that need restored values put them in the store before
// create(), because that is where a channel reads them, and each device gets a unique name so that
// its keys are its own. Connection and trigger rules show only once the device is started, either
// directly or through openChannel(). Switching and monitoring finish on other threads, so those
// tests pump with settle() or pumpUntil() before they look at the result.
QString key(const char* prefix, const QString& name) { return Settings::deviceKey(prefix, name); }

// A store on the same file, as a new process would read it.
QVariant storedAfresh(const QString& k)
{
    // Pending values go out first; the second store opened on the same file could otherwise miss
    // one that was just set.
    Settings::shared().sync();
    Settings fresh(Settings::shared().fileName());
    return fresh.value(k);
}

// An audio output that only counts.
struct CountingOutput : AudioOutput {
    // One log is shared by every output the factory makes, so the counts run on across replaced
    // monitors. They are atomic because outputs start and stop away from the test's thread.
    struct Log {
        std::atomic<int> starts{0};
        std::atomic<int> stops{0};
        std::shared_ptr<AudioQueue> queue;
    };
    explicit CountingOutput(std::shared_ptr<Log> log) : log(std::move(log)) {}
    void start(std::shared_ptr<AudioQueue> queue, int) override
    {
        // The queue is set before the count goes up: a test that has seen the new count may then
        // read the plain pointer.
        log->queue = std::move(queue);
        ++log->starts;
    }
    void stop() override { ++log->stops; }
    std::shared_ptr<Log> log;
};

} // namespace

TEST_F(ChannelTest, FreshDeviceTakesDefaultsByIndexAndStoresNothing)
{
    struct Case {
        int index;
        const char* camera;
    };
    // The letters do not follow the index: 0 to 3 give A, F, B, C, while index 4, checked after
    // the loop, gives E.
    for (const Case c : {Case{0, "A"}, Case{1, "F"}, Case{2, "B"}, Case{3, "C"}}) {
        const QString name = uniqueName("Fresh");
        auto input = addDevice(name);
        auto ch = CaptureChannel::create(input, c.index, &session, fakeServices());
        EXPECT_EQ(ch->cameraName(), c.camera) << c.index;
        EXPECT_EQ(ch->cut(), "001");
        EXPECT_EQ(ch->scene(), "");
        EXPECT_EQ(ch->season(), "");
        EXPECT_EQ(ch->episode(), "");
        EXPECT_EQ(ch->fps(), "");
        EXPECT_EQ(ch->testTakeCounter(), 1);
        EXPECT_FALSE(ch->includeFpsInName());
        EXPECT_FALSE(ch->includeTestInName());
        EXPECT_EQ(ch->triggerKind(), TriggerKind::CameraFlag);
        EXPECT_EQ(ch->connection(), DLInputConnection::SDI);
        // This work object exists only to read its queue's label, for example "capture.channel.2"
        // for index 2, so null and empty collaborators are enough.
        EXPECT_EQ(ChannelWork({}, input, nullptr, nullptr, {}, c.index).workQueue()->label(),
                  QStringLiteral("capture.channel.%1").arg(c.index));
        // Defaults must stay out of the store. A stored camera name wins over the index, so a
        // saved "A" would stick to the device even when it is later opened at index 1, where the
        // default is F.
        for (const char* prefix : {SettingsKey::cameraNamePrefix, SettingsKey::namingPrefix,
                                   SettingsKey::triggerPrefix, SettingsKey::connectionPrefix}) {
            EXPECT_FALSE(Settings::shared().contains(key(prefix, name))) << prefix;
        }
    }
    EXPECT_EQ(CaptureChannel::defaultCameraName(4), "E");
}

TEST_F(ChannelTest, NamingIsStoredOnEveryAssignmentAndReadBackByANewChannel)
{
    const QString name = uniqueName("Stored/Cam"); // a separator in a display name stays in one key
    auto input = addDevice(name);
    auto ch = CaptureChannel::create(input, 0, &session, fakeServices());
    QSignalSpy sceneSpy(ch.get(), &CaptureChannel::sceneChanged);
    ch->setScene("12A");
    ch->setScene("12A"); // equal value: still announced and saved
    EXPECT_EQ(sceneSpy.count(), 2);
    ch->setCut("003");
    ch->setSeason("S2");
    ch->setEpisode("E5");
    ch->setFps("23.98");
    ch->setIncludeFpsInName(true);
    ch->setCameraName("B");
    ch->setTriggerKind(TriggerKind::Manual);

    // Each value in the dictionary is a text, switches being "1" or "0". The includeTest and
    // testCounter entries were never set here, yet they are present, because a save writes the
    // whole dictionary and not just the changed field.
    const QVariantMap naming = storedAfresh(key(SettingsKey::namingPrefix, name)).toMap();
    const QVariantMap expected{{"scene", "12A"},     {"cut", "003"},       {"season", "S2"},
                               {"episode", "E5"},    {"fps", "23.98"},     {"includeFps", "1"},
                               {"includeTest", "0"}, {"testCounter", "1"}};
    EXPECT_EQ(naming, expected);
    EXPECT_EQ(storedAfresh(key(SettingsKey::cameraNamePrefix, name)).toString(), "B");
    // The trigger is stored as its label, not as a number, so changing a label's wording would
    // make existing entries unrecognised unless they are migrated.
    EXPECT_EQ(storedAfresh(key(SettingsKey::triggerPrefix, name)).toString(), "수동");

    // Opened at index 1 on purpose: the default there is F, so reading B proves that the stored
    // name was used.
    auto again = CaptureChannel::create(input, 1, &session, fakeServices());
    EXPECT_EQ(again->cameraName(), "B");
    EXPECT_EQ(again->scene(), "12A");
    EXPECT_EQ(again->cut(), "003");
    EXPECT_EQ(again->season(), "S2");
    EXPECT_EQ(again->episode(), "E5");
    EXPECT_EQ(again->fps(), "23.98");
    EXPECT_TRUE(again->includeFpsInName());
    EXPECT_EQ(again->triggerKind(), TriggerKind::Manual);
}

// An observer that shortens the name as it is announced (the tile keeps four characters): what is stored, and
// read back by a new channel, is the shortened name.
TEST_F(ChannelTest, TheStoredCameraNameIsTheNameAnObserverLeftOnIt)
{
    const QString name = uniqueName("Shortened");
    auto input = addDevice(name);
    auto ch = CaptureChannel::create(input, 0, &session, fakeServices());
    // The setter is re-entered from its own signal. "CXYZW" has five characters, so the handler
    // assigns "CXYZ"; that announces again, finds four and stops. The outer call must then not
    // save its own argument over the shorter name. The raw pointer avoids a channel kept alive by
    // its own connection.
    QObject::connect(ch.get(), &CaptureChannel::cameraNameChanged, [c = ch.get()] {
        if (c->cameraName().size() > 4)
            c->setCameraName(c->cameraName().left(4));
    });
    ch->setCameraName("CXYZW");
    EXPECT_EQ(ch->cameraName(), "CXYZ");
    EXPECT_EQ(storedAfresh(key(SettingsKey::cameraNamePrefix, name)).toString(), "CXYZ");
    EXPECT_EQ(CaptureChannel::create(input, 1, &session, fakeServices())->cameraName(), "CXYZ");
}

TEST_F(ChannelTest, TestSwitchAlwaysRestartsTheTestCount)
{
    auto ch = CaptureChannel::create(addDevice(uniqueName("Test")), 0, &session, fakeServices());
    ch->setIncludeTestInName(true);
    ch->setTestTakeCounter(5);
    // Assigning the value it already has still resets the count, here from 5 to 1; an early return
    // on equal values would break this.
    ch->setIncludeTestInName(true); // already on
    EXPECT_EQ(ch->testTakeCounter(), 1);
    ch->setTestTakeCounter(7);
    ch->setIncludeTestInName(false);
    EXPECT_EQ(ch->testTakeCounter(), 1);
}

TEST_F(ChannelTest, BadStoredValuesAreReadAsAbsent)
{
    struct Case {
        const char* name;
        QVariantMap naming;
        QString cut;
        qint64 counter;
        bool includeFps;
        QString scene;
    };
    // The counter may carry a sign but no blanks: "+7" gives 7 and "-2" is kept as -2, with no
    // lower limit, while " 3" falls back to 1. Only the text "1" turns includeFps on. In the last
    // row the number 3 is not a text, and that discards the whole dictionary, so the valid scene
    // "7" is lost too.
    const Case cases[] = {
        {"no cut", {{"scene", "4"}}, "001", 1, false, "4"},
        {"counter not a number", {{"testCounter", "x2"}}, "001", 1, false, ""},
        {"negative counter", {{"testCounter", "-2"}}, "001", -2, false, ""},
        {"plus sign", {{"testCounter", "+7"}}, "001", 7, false, ""},
        {"counter with blanks", {{"testCounter", " 3"}}, "001", 1, false, ""},
        {"includeFps true", {{"includeFps", "true"}}, "001", 1, false, ""},
        {"includeFps 1", {{"includeFps", "1"}, {"cut", "9"}}, "9", 1, true, ""},
        {"a value not a text", {{"scene", "7"}, {"testCounter", 3}}, "001", 1, false, ""},
    };
    for (const Case& c : cases) {
        const QString name = uniqueName("Bad");
        Settings::shared().setValue(key(SettingsKey::namingPrefix, name), c.naming);
        auto ch = CaptureChannel::create(addDevice(name), 0, &session, fakeServices());
        EXPECT_EQ(ch->cut(), c.cut) << c.name;
        EXPECT_EQ(ch->testTakeCounter(), c.counter) << c.name;
        EXPECT_EQ(ch->includeFpsInName(), c.includeFps) << c.name;
        EXPECT_EQ(ch->scene(), c.scene) << c.name;
        // Restoring runs no observer: the stored dictionary is left as it was.
        EXPECT_EQ(Settings::shared().value(key(SettingsKey::namingPrefix, name)).toMap(), c.naming) << c.name;
    }

    // A naming entry that is not a dictionary, a trigger label differing only in case, a connection
    // that is not a number.
    const QString name = uniqueName("Bad");
    Settings::shared().setValue(key(SettingsKey::namingPrefix, name), QStringLiteral("scene=4"));
    Settings::shared().setValue(key(SettingsKey::triggerPrefix, name), QStringLiteral("rec run tc"));
    // Connections are stored as numbers, 0 for SDI and 1 for HDMI, so this word cannot be read and
    // the default applies.
    Settings::shared().setValue(key(SettingsKey::connectionPrefix, name), QStringLiteral("HDMI"));
    auto input = addDevice(name);
    auto ch = CaptureChannel::create(input, 0, &session, fakeServices());
    EXPECT_EQ(ch->scene(), "");
    EXPECT_EQ(ch->triggerKind(), TriggerKind::CameraFlag);
    // Falling back to CameraFlag is not written back: the unknown label stays in the store as it
    // was.
    EXPECT_EQ(Settings::shared().text(key(SettingsKey::triggerPrefix, name)), "rec run tc");
    ch->startDevice();
    EXPECT_EQ(input->connection(), DLInputConnection::SDI);
    // This input is a local one, not the fixture's device member, so TearDown would not stop it.
    input->stop();
}

TEST_F(ChannelTest, StoredTriggerLabelsAndTheOsdMigration)
{
    struct Case {
        const char* stored;
        TriggerKind kind;
        const char* storedAfter;
    };
    // Only the first label is migrated: it is read as CameraFlag and replaced in the store by that
    // kind's present label. The others come back unchanged.
    const Case cases[] = {
        {"화면 OSD 자동인식", TriggerKind::CameraFlag, "카메라 REC 플래그 자동"},
        {"Rec Run TC", TriggerKind::RecRun, "Rec Run TC"},
        {"수동", TriggerKind::Manual, "수동"},
        {"RED (RCP2)", TriggerKind::Red, "RED (RCP2)"},
    };
    for (const Case& c : cases) {
        const QString name = uniqueName("Kind");
        Settings::shared().setValue(key(SettingsKey::triggerPrefix, name), QString::fromUtf8(c.stored));
        auto ch = CaptureChannel::create(addDevice(name), 0, &session, fakeServices());
        EXPECT_EQ(ch->triggerKind(), c.kind) << c.stored;
        // No setter has been called, so creating the channel is enough to rewrite the migrated
        // label.
        EXPECT_EQ(storedAfresh(key(SettingsKey::triggerPrefix, name)).toString(), QString::fromUtf8(c.storedAfter));
        if (c.kind == TriggerKind::Red) {
            // The status says that the channel is manual until RCP2 is connected.
            EXPECT_EQ(ch->statusText(), "RCP2 연결 전까지는 수동");
        }
    }
}

TEST_F(ChannelTest, HdmiForcesRecRunUnlessManual)
{
    struct Case {
        TriggerKind before;
        TriggerKind after;
    };
    for (const Case c : {Case{TriggerKind::CameraFlag, TriggerKind::RecRun}, Case{TriggerKind::Red, TriggerKind::RecRun},
                         Case{TriggerKind::Manual, TriggerKind::Manual}}) {
        const QString name = uniqueName("Hdmi");
        // No SDI on this card: the default connection is HDMI.
        auto input = addDevice(name, R"("sdi": false, "hdmi": true)");
        auto ch = CaptureChannel::create(input, 0, &session, fakeServices());
        // The kind is set before the start because opening the HDMI input is what applies the
        // rule; Manual is the one choice that survives it.
        ch->setTriggerKind(c.before);
        ch->startDevice();
        EXPECT_EQ(ch->connection(), DLInputConnection::HDMI);
        EXPECT_EQ(ch->triggerKind(), c.after) << triggerKindLabel(c.before).toStdString();
        // The forced kind is saved as well, so it replaces the earlier choice for later channels
        // on this device.
        EXPECT_EQ(Settings::shared().text(key(SettingsKey::triggerPrefix, name)), triggerKindLabel(c.after));
        // The choice made without a stored connection is not stored.
        EXPECT_FALSE(Settings::shared().contains(key(SettingsKey::connectionPrefix, name)));
        input->stop();
    }
}

TEST_F(ChannelTest, SwitchingToTheSameConnectionDoesNothing)
{
    openChannel();
    const QString name = channel->deviceName();
    VCardInputState before{};
    VirtualCard::get().inputState(deviceId, &before);
    channel->switchConnection(DLInputConnection::SDI);
    settle();
    VCardInputState after{};
    VirtualCard::get().inputState(deviceId, &after);
    // SDI is already the published connection, so the call has to return before it stores
    // anything; a missing key shows that it did.
    EXPECT_FALSE(Settings::shared().contains(key(SettingsKey::connectionPrefix, name)));
    EXPECT_EQ(after.streaming, 1);
    EXPECT_EQ(after.connection, before.connection);
}

TEST_F(ChannelTest, SwitchReopensTheInputAndAFailedSwitchKeepsThePublishedConnection)
{
    openChannel();
    const QString name = channel->deviceName();
    channel->switchConnection(DLInputConnection::HDMI);
    ASSERT_TRUE(pumpUntil([&] { return channel->connection() == DLInputConnection::HDMI; }));
    // The fallback of -1 tells a missing entry from SDI, which is stored as 0. The stored 1 for
    // HDMI is the channel's own numbering and differs from the card's 2 below.
    EXPECT_EQ(Settings::shared().integer(key(SettingsKey::connectionPrefix, name), -1), 1);
    EXPECT_EQ(channel->triggerKind(), TriggerKind::RecRun);
    VCardInputState state{};
    VirtualCard::get().inputState(deviceId, &state);
    EXPECT_EQ(state.connection, 2); // the card's HDMI value

    // The card refuses the video input from now on: the switch back stores SDI but fails to open.
    VirtualCard::get().failStep(deviceId, VCARD_STEP_ENABLE_VIDEO, int32_t(0x80004005));
    channel->switchConnection(DLInputConnection::SDI);
    // A failed switch leaves the published connection alone, so the status text is the sign to
    // wait for.
    ASSERT_TRUE(pumpUntil([&] { return !channel->statusText().isEmpty(); }));
    settle();
    EXPECT_EQ(channel->statusText(), name + ": 비디오 입력을 켤 수 없습니다 (다른 앱이 사용 중인지 확인)");
    // The choice is stored before the input is opened. After the failure the store therefore says
    // SDI (0) while the channel still publishes HDMI, and the old input is not reopened.
    EXPECT_EQ(Settings::shared().integer(key(SettingsKey::connectionPrefix, name), -1), 0);
    EXPECT_EQ(channel->connection(), DLInputConnection::HDMI);
    EXPECT_FALSE(device->isRunning());
    EXPECT_FALSE(channel->hasSignal());
    EXPECT_EQ(channel->triggerKind(), TriggerKind::RecRun); // back to SDI does not change the kind

    // Choosing the published connection does nothing; only the new one again retries.
    VirtualCard::get().failStep(deviceId, VCARD_STEP_ENABLE_VIDEO, 0);
    channel->switchConnection(DLInputConnection::HDMI);
    settle();
    EXPECT_FALSE(device->isRunning());
    channel->switchConnection(DLInputConnection::SDI);
    settle();
    EXPECT_EQ(channel->connection(), DLInputConnection::SDI);
    EXPECT_TRUE(device->isRunning());
}

TEST_F(ChannelTest, NoFormatDetectionIsSaid)
{
    openChannel(R"("formatDetection": false)");
    // Lack of detection is no failure: openChannel() has already asserted that the device runs,
    // and the text tells the user that the format is fixed at 1080p23.98.
    EXPECT_EQ(channel->statusText(), "이 장치는 포맷 자동 감지 미지원 → 1080p23.98 고정");
}

TEST_F(ChannelTest, MonitorReplacedOrSwitchedOffIsStoppedAndSilentWithoutAudio)
{
    auto outputs = std::make_shared<CountingOutput::Log>();
    CaptureServices services = fakeServices();
    services.makeAudioOutput = [outputs] { return std::make_unique<CountingOutput>(outputs); };
    auto ch = CaptureChannel::create(addDevice(uniqueName("Mon")), 0, &session, services);
    // The fixture's settle() posts its marker through this member, so it must be set before
    // counted() is called; TearDown also releases the channel through it.
    channel = ch;
    // The outputs start and stop on threads of their own, soon after the channel's queue asked.
    const auto counted = [&](int starts, int stops) {
        // Settling first lets the channel's queue make its request, then the wait covers the
        // output's own thread. Both counts must match exactly, so one start too many fails after
        // the full wait.
        settle();
        return pumpUntil([&] { return outputs->starts == starts && outputs->stops == stops; }, 10000);
    };
    ch->setIsMonitoring(true);
    // This has to be an ASSERT: the log's queue is null until an output has started, and the next
    // check dereferences it.
    ASSERT_TRUE(counted(1, 0));
    // Monitoring on while no audio arrives: nothing is queued for playing and nothing is said.
    EXPECT_EQ(outputs->queue->queuedFrames(), 0);
    EXPECT_EQ(ch->statusText(), "");
    ch->setIsMonitoring(true); // a new monitor replaces the old one, which stops
    EXPECT_TRUE(counted(2, 1));
    ch->setIsMonitoring(false);
    EXPECT_TRUE(counted(2, 2));
    ch->setIsMonitoring(false);
    // The counts are already 2 and 2, so the check below could pass at once; pumping first gives a
    // wrong second stop time to show up.
    pumpFor(50);
    EXPECT_TRUE(counted(2, 2));
}

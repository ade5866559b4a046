// The virtual card driver itself, seen through the bridge: scenarios (from a file, built in, refused),
// refused device descriptions, a slate from a picture file, and free-running delivery at the mode's cadence.
#include "BridgeTestSupport.h"

#include "Bridge/DLDriverInfo.h"
#include "Platform/ImageConversion.h"
#include "card/CardSDK.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdlib>
#include <map>

using namespace CardSDK;

namespace {

constexpr int kWaitMs = 30000;

QByteArray readScenario(const char* name)
{
    QFile file(QStringLiteral(TK_TEST_DATA "/scenarios/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// The id the next device will get (ids count on and are never reused); adds and removes a probe.
int nextDeviceId()
{
    const int probe = vcard_add_device("{}");
    vcard_remove_device(probe);
    return probe + 1;
}

QString deviceName(int id)
{
    auto* deckLink = static_cast<IDeckLink*>(vcard_device_object(id));
    const char* name = nullptr;
    if (!deckLink || !succeeded(deckLink->GetDisplayName(&name)) || !name) {
        return {};
    }
    const QString text = QString::fromUtf8(name);
    std::free(const_cast<char*>(name));
    return text;
}

// Keeps only the latest frame, so that a long run never holds the pool.
class LatestFrameDelegate : public DLInputDeviceDelegate {
public:
    void didReceiveFrame(DLInputDevice&, const PixelBufferRef& frame, MediaTime streamTime,
                         const std::optional<DLTimecode>&, const DLAncPackets& ancillary) override
    {
        std::lock_guard lock(mutex);
        ++frames;
        latest = frame;
        latestTime = streamTime;
        latestAncillary = ancillary;
    }
    void didReceiveAudio(DLInputDevice&, const QByteArray&, int64_t, MediaTime) override {}
    void didChangeFormat(DLInputDevice&, const DLVideoFormat& format) override
    {
        std::lock_guard lock(mutex);
        formats.push_back(format);
    }
    void didLoseSignal(DLInputDevice&) override {}

    bool cameraRolls()
    {
        std::lock_guard lock(mutex);
        return !latestAncillary.isEmpty() && latestAncillary[0].did == 0x52 && latestAncillary[0].payload.size() > 10 &&
               (latestAncillary[0].payload[10] & 0x02);
    }

    std::mutex mutex;
    int frames = 0;
    PixelBufferRef latest;
    MediaTime latestTime;
    DLAncPackets latestAncillary;
    std::vector<DLVideoFormat> formats;
};

// A bridge device started on a virtual input, delivering to its own delegate.
struct Watched {
    explicit Watched(int id) : id(id), device(DLInputDevice::create(static_cast<IDeckLink*>(vcard_device_object(id))))
    {
        if (device) {
            device->setDelegate(delegate);
            EXPECT_TRUE(device->startWithConnection(DLInputConnection::SDI)) << id;
        }
    }
    ~Watched()
    {
        if (device) {
            device->stop();
        }
    }
    const int id;
    std::shared_ptr<LatestFrameDelegate> delegate = std::make_shared<LatestFrameDelegate>();
    std::shared_ptr<DLInputDevice> device;
};

// Whether rows [top, top + height) from byte column left*2 over width pixels differ between two frames.
bool regionDiffers(const PixelBuffer& a, const PixelBuffer& b, int left, int top, int width, int height)
{
    for (int y = top; y < top + height; ++y) {
        if (std::memcmp(a.row(y) + left * 2, b.row(y) + left * 2, size_t(width) * 2) != 0) {
            return true;
        }
    }
    return false;
}

bool framesEqual(const PixelBuffer& a, const PixelBuffer& b)
{
    return a.width() == b.width() && a.height() == b.height() && !regionDiffers(a, b, 0, 0, a.width(), a.height());
}

TEST_F(VirtualCardTest, AScenarioTimelineDrivesCamerasSignalFormatAndDevices)
{
    const int first = nextDeviceId(); // the scenario's devices take the next ids in their order
    ASSERT_EQ(vcard_load_scenario(readScenario("timeline.json").constData()), 0);
    const int a = first, b = first + 1, c = first + 2, reference = first + 3, added = first + 4;
    EXPECT_EQ(DLDriverInfo::installedVersion(), QStringLiteral("16.4"));
    EXPECT_EQ(deviceName(b), QStringLiteral("Timeline B"));

    Watched watchedA(a), watchedB(b), watchedC(c), watchedReference(reference);
    ASSERT_TRUE(watchedA.device && watchedB.device && watchedC.device && watchedReference.device);
    // A and its reference are stepped in lockstep: the same frame number shows the same bars and timecode,
    // so whatever differs between them is what the timeline put on A.
    auto stepAll = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            EXPECT_EQ(vcard_step(a, 1), 1);
            EXPECT_EQ(vcard_step(reference, 1), 1);
            EXPECT_EQ(vcard_step(b, 1), 1);
        }
    };
    auto aDiffersInRegion = [&](int left, int top, int width, int height) {
        std::scoped_lock lock(watchedA.delegate->mutex, watchedReference.delegate->mutex);
        const PixelBufferRef& shown = watchedA.delegate->latest;
        const PixelBufferRef& plain = watchedReference.delegate->latest;
        return shown && plain && regionDiffers(*shown, *plain, left, top, width, height);
    };
    auto counters = [](int id) {
        VCardCounters value{};
        vcard_counters(id, &value);
        return value;
    };
    auto bFormat = [&] {
        std::lock_guard lock(watchedB.delegate->mutex);
        return std::pair(watchedB.delegate->formats.back(), watchedB.delegate->latestTime.timeScale);
    };
    const DLVideoFormat hd2398{1920, 1080, 1001, 24000};
    const DLVideoFormat hd25{1920, 1080, 1000, 25000};

    // Stepped devices count the timeline in their own frames, however long a step takes: at 23.98 fps
    // the events at 0.02 s come before each device's frame 1, those at 0.3 s before its frame 8.
    stepAll(1);
    EXPECT_FALSE(watchedA.delegate->cameraRolls());
    EXPECT_FALSE(aDiffersInRegion(0, 0, 1920, 1080));
    EXPECT_EQ(counters(b).framesWithoutSignal, 0u);
    vcard_step(c, 1);
    EXPECT_TRUE(vcard_device_object(c));
    vcard_step(c, 1); // C's frame 1: the timeline removes it
    EXPECT_FALSE(vcard_device_object(c));
    VCardInputState state{};
    EXPECT_EQ(vcard_input_state(c, &state), -1); // removed for good

    // The first events: roll, slate and on-screen text on A, B unplugged.
    stepAll(1);
    EXPECT_EQ(counters(a).rollCount, 1u);
    EXPECT_TRUE(watchedA.delegate->cameraRolls());
    EXPECT_TRUE(aDiffersInRegion(900, 500, 120, 80));  // the slate, mid-picture
    EXPECT_TRUE(aDiffersInRegion(192, 108, 120, 50));  // "24FPS" at 10 %, 10 %
    EXPECT_EQ(counters(b).framesWithoutSignal, 1u);
    EXPECT_EQ(counters(b).framesSent, 1u);
    stepAll(6); // frames 2 to 7: as they were
    EXPECT_TRUE(watchedA.delegate->cameraRolls());
    EXPECT_EQ(counters(b).framesWithoutSignal, 7u);
    EXPECT_EQ(bFormat(), std::pair(hd2398, int32_t(24000)));

    // The later events on frame 8: A's camera cuts, B's signal returns at 25 fps.
    stepAll(1);
    EXPECT_FALSE(watchedA.delegate->cameraRolls());
    EXPECT_EQ(counters(a).rollCount, 1u); // one roll, one cut
    EXPECT_EQ(counters(a).framesSentRolling, 7u);
    EXPECT_EQ(counters(a).framesSent, 9u);
    EXPECT_EQ(counters(b).framesSent, 2u);
    EXPECT_EQ(counters(b).framesWithoutSignal, 7u);
    EXPECT_EQ(bFormat(), std::pair(hd25, int32_t(25000)));
    EXPECT_EQ(watchedB.delegate->latest->width(), 1920);

    // The machine's own events (a device added) follow the wall clock.
    ASSERT_TRUE(pumpUntil([&] { return vcard_device_object(added) != nullptr; }, kWaitMs));
    EXPECT_EQ(deviceName(added), QStringLiteral("Timeline Added"));

    // The slate and text the timeline drew are exactly what the control calls draw from the same
    // values ("{n}" is the first round's take, 1): shown on the reference too, the pictures are equal.
    vcard_slate(reference, "7", "1", "A002", "A");
    vcard_osd(reference, 2, "24FPS", 0.1, 0.1, 0.05, 0xFFD000);
    stepAll(1);
    {
        std::scoped_lock lock(watchedA.delegate->mutex, watchedReference.delegate->mutex);
        EXPECT_TRUE(framesEqual(*watchedA.delegate->latest, *watchedReference.delegate->latest));
    }

    // The device the timeline added comes with its own description.
    Watched watchedAdded(added);
    ASSERT_TRUE(watchedAdded.device);
    ASSERT_EQ(vcard_step(added, 2), 2);
    std::lock_guard lock(watchedAdded.delegate->mutex);
    EXPECT_EQ(watchedAdded.delegate->formats.back(), (DLVideoFormat{1920, 1080, 1001, 30000}));
    EXPECT_EQ(watchedAdded.delegate->latestTime.value, 1001);
    EXPECT_EQ(watchedAdded.delegate->latestTime.timeScale, 30000);
}

TEST_F(VirtualCardTest, ARepeatingTimelineCountsAStepsDevicesFramesAndTheWallClockForAFreeRunningOne)
{
    const int first = nextDeviceId();
    // At 25 fps: rolls before frames 1, 6, 11 …, cuts before frames 3, 8, 13 … (0.2 s is 5 frames).
    ASSERT_EQ(vcard_load_scenario(R"({
        "devices": [{"name": "Stepped 25", "mode": "1080p25", "stepped": true, "roll": ["anc"]},
                    {"name": "Free 25", "mode": "1080p25", "roll": ["anc"]}],
        "repeatEvery": 0.2,
        "timeline": [{"at": 0.04, "event": "roll", "device": 0}, {"at": 0.12, "event": "cut", "device": 0},
                     {"at": 0.04, "event": "roll", "device": 1}]
    })"),
              0);
    const int stepped = first, free = first + 1;
    Watched watchedStepped(stepped), watchedFree(free);
    ASSERT_TRUE(watchedStepped.device && watchedFree.device);
    auto counters = [](int id) {
        VCardCounters value{};
        vcard_counters(id, &value);
        return value;
    };

    ASSERT_EQ(vcard_step(stepped, 10), 10);
    EXPECT_EQ(counters(stepped).rollCount, 2u);
    EXPECT_EQ(counters(stepped).framesSentRolling, 4u); // 1, 2, 6, 7
    ASSERT_EQ(vcard_step(stepped, 3), 3);
    EXPECT_EQ(counters(stepped).rollCount, 3u);         // 11
    EXPECT_EQ(counters(stepped).framesSentRolling, 6u); // 11, 12

    // The free-running camera rolls by the clock, whatever the stepped one did.
    EXPECT_TRUE(pumpUntil([&] { return counters(free).framesSentRolling > 0; }, kWaitMs));
}

TEST_F(VirtualCardTest, TheBuiltInScenarioRollsTwoCamerasAndTheFirstHoldsUpASlateAsEachTakeStarts)
{
    const QJsonObject scenario = QJsonDocument::fromJson(vcard_default_scenario()).object();
    ASSERT_EQ(scenario.value("devices").toArray().size(), 2);
    // Per device, when each kind of event happens in one round of the timeline.
    std::map<int, std::multimap<QString, double>> events;
    for (const QJsonValue& value : scenario.value("timeline").toArray()) {
        const QJsonObject event = value.toObject();
        QString kind = event.value("event").toString();
        if (kind == "slate" && event.value("off").toBool()) {
            kind = "slate off";
        }
        events[event.value("device").toInt()].emplace(kind, event.value("at").toDouble());
    }
    const double repeat = scenario.value("repeatEvery").toDouble();
    EXPECT_NEAR(repeat, 40, 1);
    for (int device : {0, 1}) {
        SCOPED_TRACE(device);
        ASSERT_EQ(events[device].count("roll"), 1u);
        ASSERT_EQ(events[device].count("cut"), 1u);
        const double roll = events[device].find("roll")->second;
        const double cut = events[device].find("cut")->second;
        EXPECT_NEAR(cut - roll, 20, 2);
        EXPECT_LT(cut, repeat);
    }
    ASSERT_EQ(events[0].count("slate"), 1u);
    ASSERT_EQ(events[0].count("slate off"), 1u);
    const double slate = events[0].find("slate")->second;
    const double slateOff = events[0].find("slate off")->second;
    const double roll = events[0].find("roll")->second;
    EXPECT_LE(slate, roll);          // up when the take starts
    EXPECT_GT(slateOff, roll);       // and taken down during its first seconds
    EXPECT_LT(slateOff, roll + 10);
    EXPECT_EQ(events[1].count("slate"), 0u);

    // It loads as any scenario does and brings two inputs a bridge device can capture from.
    const int first = nextDeviceId();
    ASSERT_EQ(vcard_load_scenario(vcard_default_scenario()), 0);
    EXPECT_FALSE(vcard_device_object(first + 2));
    for (int id : {first, first + 1}) {
        auto device = DLInputDevice::create(static_cast<IDeckLink*>(vcard_device_object(id)));
        ASSERT_TRUE(device) << id;
        EXPECT_TRUE(device->startWithConnection(DLInputConnection::SDI));
        device->stop();
    }
}

// Each case runs in a process of its own: the scenario is read when the driver is first used.
TEST(VirtualScenarioStartTest, TheDriverStartsWithTheNamedScenarioFileElseTheBuiltInOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        const char* file; // null: the variable is unset
        std::map<int, QString> present;
        std::vector<int> absent;
    };
    const Case cases[] = {
        {"built in", nullptr, {{0, "Virtual Card Duo (1)"}, {1, "Virtual Card Duo (2)"}}, {2}},
        // The file's timeline runs: a fifth device arrives after 20 ms. Its third device, stepped, leaves
        // only on its own frame 1, which nobody steps here.
        {"file",
         TK_TEST_DATA "/scenarios/timeline.json",
         {{0, "Timeline A"}, {1, "Timeline B"}, {2, "Timeline C"}, {3, "Timeline Reference"}, {4, "Timeline Added"}},
         {5}},
        {"unreadable file", "/nonexistent/scenario.json", {}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                if (c.file) {
                    qputenv("TAKEKEEPER_VIRTUAL_SCENARIO", c.file);
                } else {
                    qunsetenv("TAKEKEEPER_VIRTUAL_SCENARIO");
                }
                const bool ok = pumpUntil(
                    [&] {
                        for (const auto& [id, name] : c.present) {
                            if (deviceName(id) != name) {
                                return false;
                            }
                        }
                        return std::none_of(c.absent.begin(), c.absent.end(),
                                            [](int id) { return vcard_device_object(id) != nullptr; });
                    },
                    kWaitMs);
                std::exit(ok ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

TEST_F(VirtualCardTest, AMalformedScenarioIsRefusedAndChangesNothing)
{
    struct Case {
        const char* name;
        const char* json;
    };
    const Case cases[] = {
        {"not JSON", R"({"devices": [)"},
        {"not an object", R"([{"name": "X"}])"},
        {"devices not a list", R"({"devices": {"name": "X"}})"},
        {"second device malformed", R"({"devices": [{"name": "X"}, {"mode": "1080p12"}]})"},
        {"unknown device kind", R"({"devices": [{"kind": "mixer"}]})"},
        {"version not a text", R"({"version": 16, "devices": [{}]})"},
        {"negative repeat", R"({"devices": [{}], "repeatEvery": -1, "timeline": [{"at": 1, "event": "roll", "device": 0}]})"},
        {"unknown event", R"({"devices": [{}], "timeline": [{"at": 1, "event": "explode", "device": 0}]})"},
        {"event without a time", R"({"devices": [{}], "timeline": [{"event": "roll", "device": 0}]})"},
        {"negative time", R"({"devices": [{}], "timeline": [{"at": -1, "event": "roll", "device": 0}]})"},
        {"no such device", R"({"devices": [{}], "timeline": [{"at": 1, "event": "cut", "device": 1}]})"},
        {"event without a device", R"({"devices": [{}], "timeline": [{"at": 1, "event": "cut"}]})"},
        {"unknown mode", R"({"devices": [{}], "timeline": [{"at": 1, "event": "formatChange", "device": 0, "mode": "720p50"}]})"},
        {"osd slot out of range", R"({"devices": [{}], "timeline": [{"at": 1, "event": "osd", "device": 0, "slot": 8, "text": "REC"}]})"},
        {"added description malformed", R"({"timeline": [{"at": 1, "event": "add", "description": {"kind": "mixer"}}]})"},
    };
    int id = -1;
    auto device = makeDevice(R"({"name": "Before"})", &id);
    vcard_set_version("15.9");
    ASSERT_TRUE(device->startWithConnection(DLInputConnection::SDI));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vcard_load_scenario(c.json), -1);
    }
    // The device is still there and capturing, the version stands, and no device was made meanwhile.
    EXPECT_EQ(deviceName(id), QStringLiteral("Before"));
    EXPECT_EQ(vcard_step(id, 1), 1);
    EXPECT_EQ(DLDriverInfo::installedVersion(), QStringLiteral("15.9"));
    EXPECT_EQ(vcard_add_device("{}"), id + 1);
    std::lock_guard lock(delegate->mutex);
    EXPECT_EQ(delegate->frames.size(), 1u);
}

TEST_F(VirtualCardTest, AMalformedDescriptionAddsNoDevice)
{
    const int next = nextDeviceId();
    for (const char* json : {R"({"name": )", R"(["X"])", R"({"kind": "mixer"})", R"({"mode": "1080p12"})",
                             R"({"anc": [{"did": 81, "sdid": 1, "space": "vbi"}]})"}) {
        SCOPED_TRACE(json);
        EXPECT_EQ(vcard_add_device(json), -1);
    }
    // None of them took an id; a sound description with a packet does.
    EXPECT_EQ(vcard_add_device(R"({"name": "After", "anc": [{"did": 81, "sdid": 1, "space": "hanc"}]})"), next);
    EXPECT_EQ(deviceName(next), QStringLiteral("After"));
}

TEST_F(VirtualCardTest, ASlateFromAPictureFileFillsTheMiddleOfThePicture)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("board.png");
    QImage board(64, 36, QImage::Format_RGB32); // 16:9, scaled to half the picture: 960 × 540
    board.fill(QColor(30, 160, 220));
    ASSERT_TRUE(board.save(path));
    const YCbCr colour = rgbToYCbCr(30, 160, 220);

    int id = -1;
    auto device = makeDevice(R"({})", &id);
    delegate->keepBuffers = true;
    ASSERT_TRUE(device->startWithConnection(DLInputConnection::SDI));
    ASSERT_EQ(vcard_step(id, 1), 1);
    ASSERT_EQ(vcard_slate_image(id, path.toUtf8().constData()), 0);
    ASSERT_EQ(vcard_step(id, 1), 1);
    EXPECT_EQ(vcard_slate_image(id, nullptr), -1);
    // A file that cannot be read shows an empty drawn board, as texts that are all empty do.
    ASSERT_EQ(vcard_slate_image(id, "/nonexistent/board.png"), 0);
    ASSERT_EQ(vcard_step(id, 1), 1);
    ASSERT_EQ(vcard_slate(id, "", "", "", ""), 0);
    ASSERT_EQ(vcard_step(id, 1), 1);

    std::lock_guard lock(delegate->mutex);
    ASSERT_EQ(delegate->frames.size(), 4u);
    const PixelBuffer& before = *delegate->frames[0].buffer;
    const PixelBuffer& slate = *delegate->frames[1].buffer;
    struct Point {
        int x, y;
    };
    for (const Point p : {Point{482, 272}, Point{960, 540}, Point{1436, 806}}) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        const uint8_t* pair = slate.row(p.y) + (p.x & ~1) * 2; // U Y V Y
        EXPECT_NEAR(pair[1], colour.y, 1);
        EXPECT_NEAR(pair[0], colour.cb, 1);
        EXPECT_NEAR(pair[2], colour.cr, 1);
    }
    // Just outside the board the picture is as it was (the moving bar is far to the left).
    EXPECT_FALSE(regionDiffers(before, slate, 400, 200, 60, 700));
    EXPECT_FALSE(regionDiffers(before, slate, 480, 820, 960, 60));

    const PixelBuffer& missing = *delegate->frames[2].buffer;
    const PixelBuffer& empty = *delegate->frames[3].buffer;
    EXPECT_TRUE(regionDiffers(missing, before, 480, 270, 960, 540));
    EXPECT_FALSE(regionDiffers(missing, empty, 480, 270, 960, 540));
}

TEST_F(VirtualCardTest, FreeRunningFramesAdvanceByExactlyOneFrameDuration)
{
    int id = -1;
    auto device = makeDevice(R"({"mode": "1080p59.94"})", &id);
    vcard_set_stepped(id, 0);
    ASSERT_TRUE(device->startWithConnection(DLInputConnection::SDI));
    constexpr size_t kFrames = 12;
    ASSERT_TRUE(pumpUntil(
        [&] {
            std::lock_guard lock(delegate->mutex);
            return delegate->frames.size() >= kFrames;
        },
        kWaitMs));
    device->stop();

    std::lock_guard lock(delegate->mutex);
    // The camera's mode is announced before its first frame: every frame is timed at 59.94.
    EXPECT_EQ(delegate->formats.back(), (DLVideoFormat{1920, 1080, 1001, 60000}));
    for (size_t i = 0; i < delegate->frames.size(); ++i) {
        EXPECT_EQ(delegate->frames[i].streamTime.value, int64_t(1001 * i)) << i;
        EXPECT_EQ(delegate->frames[i].streamTime.timeScale, 60000) << i;
    }
    VCardCounters counters{};
    vcard_counters(id, &counters);
    EXPECT_EQ(counters.framesSent, delegate->frames.size());
}

} // namespace

// The camera letter in the lower-left corner: the one a device names, else the first from "A" that no
// other present camera shows, so that a card's cameras show A, B, C, D and a camera plugged in after one
// was removed takes the freed letter.
TEST_F(VirtualCardTest, ACameraWithoutALetterShowsTheFirstOneNoOtherPresentCameraShows)
{
    // Left 400 pixels of the lowest fifth of a 1080p picture: the letter, no moving bar, no timecode.
    const auto corner = [](const std::string& description) {
        const int id = vcard_add_device(description.c_str());
        EXPECT_GE(id, 0) << description;
        vcard_set_stepped(id, 1);
        Watched watched(id);
        EXPECT_EQ(vcard_step(id, 1), 1);
        std::lock_guard lock(watched.delegate->mutex);
        return std::make_pair(id, watched.delegate->latest);
    };
    const auto sameCorner = [](const PixelBufferRef& a, const PixelBufferRef& b) {
        return a && b && !regionDiffers(*a, *b, 0, 860, 400, 220);
    };
    std::map<QString, PixelBufferRef> shown;
    for (const char* letter : {"A", "B", "C"}) {
        const auto [id, frame] = corner(R"({"name": "Named", "mode": "1080p25", "camera": ")" + std::string(letter) + R"("})");
        shown[QString::fromLatin1(letter)] = frame;
        vcard_remove_device(id);
    }
    ASSERT_FALSE(sameCorner(shown["A"], shown["B"])); // the corner shows the letter

    const std::string plain = R"({"name": "Plain", "mode": "1080p25"})";
    const auto [first, a] = corner(plain);
    const auto [second, b] = corner(plain);
    EXPECT_TRUE(sameCorner(a, shown["A"]));
    EXPECT_TRUE(sameCorner(b, shown["B"]));
    vcard_remove_device(first);
    const auto [third, again] = corner(plain);
    EXPECT_TRUE(sameCorner(again, shown["A"]));
    const auto [fourth, c] = corner(plain);
    EXPECT_TRUE(sameCorner(c, shown["C"]));
}

// The input device against the virtual card: capabilities, the start sequence and its failures, formats,
// signal loss, timecode, ancillary packets and audio.
#include "BridgeTestSupport.h"

#include "card/CardSDK.h"

using namespace CardSDK;

namespace {

// Width, height, frame duration and time scale: 24000 / 1001 gives about 23.976 frames per second,
// and one frame lasts 1001 ticks. The device starts in this mode whatever the camera sends.
constexpr DLVideoFormat k1080p2398{1920, 1080, 1001, 24000};

TEST_F(VirtualCardTest, CapabilitiesComeFromTheCardAndConnectionsMapToTheCardsValues)
{
    struct Case {
        const char* name;
        std::string description;
        // Expected answers in the order of the four keys in the description. The rows differ so
        // that a getter wired to the wrong capability shows up.
        bool sdi, hdmi, detection, hanc;
    };
    const Case cases[] = {
        {"both", R"({"sdi": true, "hdmi": true, "formatDetection": true, "hanc": true})", true, true, true, true},
        {"sdi only", R"({"sdi": true, "hdmi": false, "formatDetection": false, "hanc": false})", true, false, false, false},
        {"hdmi only", R"({"sdi": false, "hdmi": true, "formatDetection": true, "hanc": false})", false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = makeDevice(c.description);
        ASSERT_TRUE(device);
        EXPECT_EQ(device->supportsSDI(), c.sdi);
        EXPECT_EQ(device->supportsHDMI(), c.hdmi);
        EXPECT_EQ(device->supportsFormatDetection(), c.detection);
        EXPECT_EQ(device->supportsHANCInput(), c.hanc);
    }

    // The id names the card behind the bridge device, which lets the test read back what the
    // bridge really configured.
    int id = -1;
    auto device = makeDevice(R"({"name": "Cam Card 2", "sdi": true, "hdmi": true})", &id);
    EXPECT_EQ(device->displayName(), QStringLiteral("Cam Card 2"));
    VCardInputState state{};
    ASSERT_TRUE(device->startWithConnection(DLInputConnection::HDMI));
    vcard_input_state(id, &state);
    EXPECT_EQ(state.connection, 2);
    EXPECT_EQ(state.hancFilter, 0x524D); // DID 0x52, SDID 0x4D: the camera's recording flag
    EXPECT_EQ(device->connection(), DLInputConnection::HDMI);
    // Needed between the two starts: starting a running device returns true but keeps its
    // connection, so SDI would not take effect.
    device->stop();
    ASSERT_TRUE(device->startWithConnection(DLInputConnection::SDI));
    vcard_input_state(id, &state);
    EXPECT_EQ(state.connection, 1);
}

TEST_F(VirtualCardTest, OnlyDevicesWithAnInputBecomeInputDevices)
{
    for (const char* kind : {"outputOnly", "legacy", "other"}) {
        // The raw string ends just after the opening quote of the value, so for "legacy" the
        // joined text is {"kind": "legacy"}.
        const int id = vcard_add_device((std::string(R"({"kind": ")") + kind + "\"}").c_str());
        EXPECT_FALSE(DLInputDevice::create(static_cast<IDeckLink*>(vcard_device_object(id)))) << kind;
    }
}

TEST_F(VirtualCardTest, StartConfiguresAt1080p2398BeforeItReturnsAndDeliversStreamTimes)
{
    int id = -1;
    auto device = makeDevice(R"({})", &id);
    ASSERT_TRUE(device->startWithConnection(DLInputConnection::SDI));
    {
        // The lock ends with this block because the delegate takes the same mutex in each
        // callback. Holding it during vcard_step below would keep the frames from being recorded.
        std::lock_guard lock(delegate->mutex);
        ASSERT_EQ(delegate->formats.size(), 1u); // sent on this thread, before start returned
        EXPECT_EQ(delegate->formats[0], k1080p2398);
    }
    VCardInputState state{};
    vcard_input_state(id, &state);
    EXPECT_EQ(state.enabledMode, kMode1080p2398);
    // Compared for equality, not masked: detection must be on and no other flag set.
    EXPECT_EQ(state.videoFlags, kVideoInputEnableFormatDetection);

    ASSERT_EQ(vcard_step(id, 3), 3);
    std::lock_guard lock(delegate->mutex);
    ASSERT_EQ(delegate->frames.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // Stream time counts from 0 in steps of one frame duration, so the third frame stands at
        // 2002 ticks of 1/24000 s.
        EXPECT_EQ(delegate->frames[size_t(i)].streamTime.value, 1001 * i);
        EXPECT_EQ(delegate->frames[size_t(i)].streamTime.timeScale, 24000);
        EXPECT_EQ(delegate->frames[size_t(i)].width, 1920);
    }
}

TEST_F(VirtualCardTest, StartingARunningDeviceChangesNothing)
{
    int id = -1;
    auto device = makeDevice(R"({})", &id);
    ASSERT_TRUE(device->startWithConnection(DLInputConnection::SDI));
    // Returns true because the device is running, but the requested HDMI is ignored. The checks
    // below confirm that SDI stays connected, streaming goes on and the format is not announced
    // again.
    EXPECT_TRUE(device->startWithConnection(DLInputConnection::HDMI));
    EXPECT_EQ(device->connection(), DLInputConnection::SDI);
    VCardInputState state{};
    vcard_input_state(id, &state);
    EXPECT_EQ(state.connection, 1);
    EXPECT_TRUE(state.streaming);
    std::lock_guard lock(delegate->mutex);
    EXPECT_EQ(delegate->formats.size(), 1u);
}

TEST_F(VirtualCardTest, AFailedStartReportsItsStepAndLeavesTheDeviceReadyForTheNext)
{
    struct Case {
        int step;
        // Each value below has its top bit set, so the cast makes it negative: 0x80070005 becomes
        // -2147024891.
        int32_t result;
        QString message;
    };
    const Case cases[] = {
        {VCARD_STEP_ENABLE_VIDEO, int32_t(0x80070005), QStringLiteral("비디오 입력을 켤 수 없습니다 (다른 앱이 사용 중인지 확인)")},
        {VCARD_STEP_ENABLE_AUDIO, int32_t(0x80004005), QStringLiteral("오디오 입력을 켤 수 없습니다")},
        {VCARD_STEP_START_STREAMS, int32_t(0x8000FFFF), QStringLiteral("캡처 스트림을 시작할 수 없습니다")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        int id = -1;
        auto device = makeDevice(R"({})", &id);
        // Set before the start, so the chosen step returns this result when the bridge reaches it.
        vcard_fail_step(id, c.step, c.result);
        DLError error;
        EXPECT_FALSE(device->startWithConnection(DLInputConnection::SDI, &error));
        EXPECT_EQ(error.domain, QStringLiteral("DeckLink"));
        EXPECT_EQ(error.code, int64_t(c.result)); // negative: the 32-bit result widened with its sign
        EXPECT_EQ(error.message, c.message);
        EXPECT_FALSE(device->isRunning());

        // The same clean state is demanded whichever step failed, so a start that breaks down at
        // audio or at the streams must also undo what it had already switched on, including the
        // callback.
        VCardInputState state{};
        vcard_input_state(id, &state);
        EXPECT_FALSE(state.videoEnabled);
        EXPECT_FALSE(state.audioEnabled);
        EXPECT_FALSE(state.callbackInstalled);

        // The card works again: the next start succeeds without a stop in between.
        vcard_fail_step(id, c.step, 0);
        EXPECT_TRUE(device->startWithConnection(DLInputConnection::SDI, &error));
        EXPECT_EQ(vcard_step(id, 1), 1);
        device->stop();
        vcard_input_state(id, &state);
        // Joined with "or" so that a single flag left on after stop() fails the check.
        EXPECT_FALSE(state.videoEnabled || state.audioEnabled || state.streaming || state.callbackInstalled);
    }
}

TEST_F(VirtualCardTest, ACameraInAnotherModeIsAnnouncedWithTheFirstFrameAfterTheStart)
{
    int id = -1;
    // The camera's mode differs from the start mode, so the bridge first enables 1080p23.98 and
    // has to follow the card's detection from there.
    auto device = makeDevice(R"({"mode": "1080p29.97"})", &id);
    ASSERT_TRUE(device->startWithConnection(DLInputConnection::SDI));
    ASSERT_EQ(vcard_step(id, 3), 3);

    VCardInputState state{};
    vcard_input_state(id, &state);
    EXPECT_EQ(state.enabledMode, kMode1080p2997);
    std::lock_guard lock(delegate->mutex);
    const DLVideoFormat hd2997{1920, 1080, 1001, 30000};
    EXPECT_EQ(delegate->formats, (std::vector<DLVideoFormat>{k1080p2398, hd2997}));
    ASSERT_EQ(delegate->frames.size(), 3u);
    // The camera's mode comes before its first frame, so no frame is timed in the start mode.
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"format", "format", "frame", "frame", "frame"}));
    // At 30000 / 1001 the time scale tells the modes apart: a frame timed in the start mode would
    // carry 24000.
    for (const auto& frame : delegate->frames) {
        EXPECT_EQ(frame.streamTime.timeScale, 30000);
    }
}

TEST_F(VirtualCardTest, WithoutFormatDetectionTheStartModeStaysAndOtherSizesAreNeverDelivered)
{
    int id = -1;
    auto device = makeDevice(R"({"formatDetection": false})", &id);
    ASSERT_TRUE(device->startWithConnection(DLInputConnection::SDI));
    VCardInputState state{};
    vcard_input_state(id, &state);
    EXPECT_EQ(state.videoFlags, kVideoInputFlagDefault);

    ASSERT_EQ(vcard_step(id, 2), 2);
    // The virtual camera switches although the card cannot detect it. The bridge gets no notice,
    // and the size of the incoming frames is all that gives the change away.
    ASSERT_EQ(vcard_change_format(id, "2160p25", kFormatChangedDisplayMode), 0);
    ASSERT_EQ(vcard_step(id, 4), 4);

    VCardCounters counters{};
    vcard_counters(id, &counters);
    EXPECT_EQ(counters.framesSent, 6u); // the card did send the camera's 2160p frames
    EXPECT_EQ(counters.formatNotifications, 0u);
    std::lock_guard lock(delegate->mutex);
    EXPECT_EQ(delegate->formats, std::vector<DLVideoFormat>{k1080p2398});
    // Of the six frames sent, the two from before the change arrive. The four in 2160p do not fit
    // the announced 1920x1080 and are held back.
    ASSERT_EQ(delegate->frames.size(), 2u);
    for (const auto& frame : delegate->frames) {
        EXPECT_EQ(frame.width, 1920);
        EXPECT_EQ(frame.height, 1080);
    }
}

TEST_F(VirtualCardTest, ADetectedModeChangeReconfiguresAndOtherChangesAreIgnored)
{
    int id = -1;
    auto device = makeDevice(R"({})", &id);
    ASSERT_TRUE(device->startWithConnection(DLInputConnection::SDI));
    ASSERT_EQ(vcard_step(id, 1), 1);

    // A null mode name leaves the picture mode as it is and raises a notification with just the
    // other flags. The bridge must not reconfigure or announce a format for it.
    vcard_change_format(id, nullptr, kFormatChangedColorspace | kFormatChangedFieldDominance);
    ASSERT_EQ(vcard_step(id, 1), 1);
    // The display mode flag comes together with another one here, so the bridge has to test for
    // its bit rather than compare the whole value.
    vcard_change_format(id, "2160p25", kFormatChangedDisplayMode | kFormatChangedColorspace);
    ASSERT_EQ(vcard_step(id, 2), 2);

    VCardCounters counters{};
    vcard_counters(id, &counters);
    // Both changes were notified, yet the delegate saw one new format: the first was ignored by
    // the bridge, not missed by the card.
    EXPECT_EQ(counters.formatNotifications, 2u);
    VCardInputState state{};
    vcard_input_state(id, &state);
    EXPECT_EQ(state.enabledMode, kMode2160p25);
    // Detection has to stay on when the new mode is enabled, or the next change of mode would go
    // unnoticed.
    EXPECT_EQ(state.videoFlags, kVideoInputEnableFormatDetection);

    std::lock_guard lock(delegate->mutex);
    const DLVideoFormat uhd25{3840, 2160, 1000, 25000};
    EXPECT_EQ(delegate->formats, (std::vector<DLVideoFormat>{k1080p2398, uhd25}));
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"format", "frame", "frame", "format", "frame", "frame"}));
    ASSERT_EQ(delegate->frames.size(), 4u);
    EXPECT_EQ(delegate->frames[2].width, 3840);
    EXPECT_EQ(delegate->frames[2].streamTime.timeScale, 25000);
    // Stream time carries on across the change: two 23.98 frames, then 25 fps frames.
    EXPECT_EQ(delegate->frames[2].streamTime.value, rescaleRounded(2 * 1001, 25000, 24000));
    // Two frames of 1001 are 2002 ticks at 24000, which is 2085.4 at 25000 and rounds to 2085.
    // This frame is one duration of 1000 later, at 3085.
    EXPECT_EQ(delegate->frames[3].streamTime.value, delegate->frames[2].streamTime.value + 1000);
}

TEST_F(VirtualCardTest, AModeWithoutARateIsRefusedNotDelivered)
{
    struct Case {
        const char* name;
        int64_t frameDuration, timeScale;
    };
    // Both halves of the rate are tried, since a zero in either one leaves no usable frame rate to
    // compute stream times with.
    for (const Case& c : {Case{"zero duration", 0, 25000}, Case{"zero time scale", 1000, 0}}) {
        SCOPED_TRACE(c.name);
        int id = -1;
        auto device = makeDevice(R"({})", &id);
        ASSERT_TRUE(device->startWithConnection(DLInputConnection::SDI));
        // The size is the same as in the running mode, so a check of width and height would let
        // these frames through; the refusal has to come from the rate.
        vcard_change_format_custom(id, 1920, 1080, c.frameDuration, c.timeScale, kFormatChangedDisplayMode);
        ASSERT_EQ(vcard_step(id, 3), 3);
        VCardInputState state{};
        vcard_input_state(id, &state);
        EXPECT_EQ(state.enabledMode, kMode1080p2398); // not switched to
        device->stop();
    }
    // The delegate is shared by both rounds, so the loops look at everything recorded in either.
    // They do not ask for frames to arrive, just that those which do are timed in the start mode.
    std::lock_guard lock(delegate->mutex);
    for (const DLVideoFormat& format : delegate->formats) {
        EXPECT_EQ(format, k1080p2398);
    }
    for (const auto& frame : delegate->frames) {
        EXPECT_EQ(frame.streamTime.timeScale, 24000);
    }
}

TEST_F(VirtualCardTest, AnUnpluggedSignalIsLostOnceDeliversNothingAndThenResumes)
{
    int id = -1;
    auto device = makeDevice(R"({})", &id);
    ASSERT_TRUE(device->startWithConnection(DLInputConnection::SDI));
    ASSERT_EQ(vcard_step(id, 2), 2);
    // The card goes on stepping without a signal, so the five steps below still succeed. They must
    // lead to one loss report, not five.
    vcard_set_signal(id, 0);
    ASSERT_EQ(vcard_step(id, 5), 5);
    // Copied out under the lock and compared after it is released, so that both counts come from
    // the same moment.
    size_t framesWhileUnplugged = 0;
    size_t audioWhileUnplugged = 0;
    {
        std::lock_guard lock(delegate->mutex);
        EXPECT_EQ(delegate->losses, 1);
        framesWhileUnplugged = delegate->frames.size();
        audioWhileUnplugged = delegate->audio.size();
    }
    EXPECT_EQ(framesWhileUnplugged, 2u);
    EXPECT_EQ(audioWhileUnplugged, 2u);

    vcard_set_signal(id, 1);
    ASSERT_EQ(vcard_step(id, 3), 3);
    std::lock_guard lock(delegate->mutex);
    EXPECT_EQ(delegate->losses, 1);
    EXPECT_EQ(delegate->frames.size(), 5u);
    EXPECT_EQ(delegate->audio.size(), 5u);
    // No second "format" after the loss: the signal returns in the mode that is already
    // configured, so the frames simply continue.
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"format", "frame", "frame", "loss", "frame", "frame", "frame"}));
    // The first frame back keeps the card's running stream time.
    EXPECT_EQ(delegate->frames[2].streamTime.value, 7 * 1001);
}

TEST_F(VirtualCardTest, TimecodeComesFromRP188ElseVITCAndAFrameWithoutOneIsStillDelivered)
{
    struct Case {
        const char* name;
        // A bit mask of the sources the card offers; 0 means that the frames carry no timecode at
        // all.
        int sources;
        bool expected;
    };
    for (const Case& c : {Case{"RP188", VCARD_TC_RP188, true}, Case{"VITC only", VCARD_TC_VITC, true},
                          Case{"none", 0, false}}) {
        SCOPED_TRACE(c.name);
        // All rounds share the fixture's delegate, so the frames of the previous round have to go
        // before the count of 2 below can hold. That round's device has been stopped by then.
        delegate->frames.clear();
        int id = -1;
        auto device = makeDevice(R"({})", &id);
        vcard_set_timecode(id, c.sources, 0, 0, "10:20:30:04", 0x12345678);
        ASSERT_TRUE(device->startWithConnection(DLInputConnection::SDI));
        ASSERT_EQ(vcard_step(id, 2), 2);
        device->stop();
        std::lock_guard lock(delegate->mutex);
        ASSERT_EQ(delegate->frames.size(), 2u);
        // Asserted, not just expected, because the value is dereferenced below.
        ASSERT_EQ(delegate->frames[1].timecode.has_value(), c.expected);
        if (c.expected) {
            // The second frame is one past the starting 10:20:30:04, hence frame 5. Both sources
            // must give the same time and the same user bits.
            const DLTimecode expected{10, 20, 30, 5, false, false, 0x12345678};
            EXPECT_EQ(*delegate->frames[1].timecode, expected);
        }
    }
}

TEST_F(VirtualCardTest, TimecodeFlagsCarryDropFrameAndTheCamerasRecordingFlag)
{
    int id = -1;
    // "roll" selects where the camera puts its recording flag; here it travels in the timecode and
    // not in an ancillary packet.
    auto device = makeDevice(R"({"roll": ["timecode"]})", &id);
    vcard_set_timecode(id, VCARD_TC_RP188, 0, 1, "00:00:59;29", 0);
    ASSERT_TRUE(device->startWithConnection(DLInputConnection::SDI));
    // Drop-frame counting belongs to 29.97, so the camera leaves the 23.98 start mode before the
    // first frame is sent.
    vcard_change_format(id, "1080p29.97", kFormatChangedDisplayMode);
    ASSERT_EQ(vcard_step(id, 1), 1);
    // Set between the two frames, so the flag has to be false on the first and true on the second:
    // it is read for each frame and not once at the start.
    vcard_roll(id, 1);
    ASSERT_EQ(vcard_step(id, 1), 1);
    std::lock_guard lock(delegate->mutex);
    ASSERT_EQ(delegate->frames.size(), 2u);
    const DLTimecode first{0, 0, 59, 29, true, false, 0};
    const DLTimecode second{0, 1, 0, 2, true, true, 0}; // frames 00 and 01 of minute 1 are skipped
    EXPECT_EQ(delegate->frames[0].timecode, first);
    EXPECT_EQ(delegate->frames[1].timecode, second);
}

TEST_F(VirtualCardTest, DropFrameTimecodeKeepsTheNumbersOfEveryTenthMinuteAndWrapsAtMidnight)
{
    struct Case {
        const char* start;
        // The timecode expected one frame after the start value.
        DLTimecode next;
    };
    // Drop-frame skips numbers 00 and 01 at each minute except every tenth. In an hour that is 54
    // x 2 = 108 numbers, which makes up for counting 30 a second at 29.97. So minute 10 begins at
    // ;00, minute 31 at ;02, and midnight, a tenth minute too, at ;00.
    for (const Case& c : {Case{"00:09:59;29", {0, 10, 0, 0, true, false, 0}},
                          Case{"12:30:59;29", {12, 31, 0, 2, true, false, 0}},
                          Case{"23:59:59;29", {0, 0, 0, 0, true, false, 0}}}) {
        SCOPED_TRACE(c.start);
        delegate->frames.clear();
        int id = -1;
        auto device = makeDevice(R"({})", &id);
        vcard_set_timecode(id, VCARD_TC_RP188, 0, 1, c.start, 0);
        ASSERT_TRUE(device->startWithConnection(DLInputConnection::SDI));
        vcard_change_format(id, "1080p29.97", kFormatChangedDisplayMode);
        ASSERT_EQ(vcard_step(id, 2), 2);
        device->stop();
        std::lock_guard lock(delegate->mutex);
        ASSERT_EQ(delegate->frames.size(), 2u);
        EXPECT_EQ(delegate->frames[1].timecode, c.next);
    }
}

TEST_F(VirtualCardTest, AncillaryPacketsOfBothSpacesArriveInOrderThroughTheHANCFilter)
{
    int id = -1;
    // JSON has no hex numbers: DID 97 is 0x61 and DID 65 is 0x41. The camera's own 0x52/0x4D
    // packet is not listed, since the virtual card adds it by itself.
    auto device = makeDevice(R"({"anc": [{"did": 97, "sdid": 1, "space": "vanc", "bytes": [1, 2, 3]},
                                          {"did": 65, "sdid": 5, "space": "hanc", "bytes": [9]}]})", &id);
    ASSERT_TRUE(device->startWithConnection(DLInputConnection::SDI));
    ASSERT_EQ(vcard_step(id, 1), 1);
    vcard_roll(id, 1);
    ASSERT_EQ(vcard_step(id, 1), 1);

    std::lock_guard lock(delegate->mutex);
    ASSERT_EQ(delegate->frames.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        // The camera's HANC packet comes first and the VANC packet second. The HANC filter does
        // not hold back the VANC packet, though its DID differs from the filter's.
        const DLAncPackets& packets = delegate->frames[size_t(i)].ancillary;
        ASSERT_EQ(packets.size(), 2); // the HANC packet 0x41/0x05 does not pass the card's filter
        EXPECT_EQ(packets[0].did, 0x52);
        EXPECT_EQ(packets[0].sdid, 0x4D);
        // Asserted because byte 10, which holds the recording bit, is read next.
        ASSERT_GE(packets[0].payload.size(), 11);
        EXPECT_EQ(bool(packets[0].payload[10] & 0x02), i == 1); // rolling on the second frame
        EXPECT_EQ(packets[1], (DLAncPacket{0x61, 0x01, QByteArray("\x01\x02\x03", 3)}));
    }
}

TEST_F(VirtualCardTest, AudioArrivesOnlyWithASignalInTheCardsCadence)
{
    int id = -1;
    auto device = makeDevice(R"({})", &id);
    ASSERT_TRUE(device->startWithConnection(DLInputConnection::SDI));
    // 29.97 is chosen because its frames do not hold a whole number of samples: 48000 x 1001 /
    // 30000 = 1601.6.
    vcard_change_format(id, "1080p29.97", kFormatChangedDisplayMode);
    ASSERT_EQ(vcard_step(id, 5), 5);
    std::lock_guard lock(delegate->mutex);
    ASSERT_EQ(delegate->audio.size(), 5u);
    // Rounding the running total gives 1602, 3203, 4805, 6406 and 8008, and the differences are
    // the 1602/1601 pattern expected below. Rounding each packet alone would give 1602 every time
    // and drift away from the video.
    std::vector<int64_t> counts;
    for (const auto& packet : delegate->audio) {
        counts.push_back(packet.frameCount);
        // Two channels of 16-bit samples make 4 bytes per audio frame.
        EXPECT_EQ(packet.samples.size(), packet.frameCount * 4);
        EXPECT_EQ(packet.streamTime.timeScale, 48000);
    }
    // The change is announced before the first frame: 29.97's cumulative 1602/1601 pattern throughout.
    EXPECT_EQ(counts, (std::vector<int64_t>{1602, 1601, 1602, 1601, 1602}));
    // Each packet must start exactly where the one before it ended, with no gap or overlap, across
    // the uneven lengths.
    for (size_t i = 1; i < delegate->audio.size(); ++i) {
        EXPECT_EQ(delegate->audio[i].streamTime.value, delegate->audio[i - 1].streamTime.value + counts[i - 1]);
    }
    // A tone, not silence: some sample is far from zero.
    const auto* samples = reinterpret_cast<const int16_t*>(delegate->audio[1].samples.constData());
    EXPECT_GT(*std::max_element(samples, samples + 2 * counts[1]), 1000);
}

TEST_F(VirtualCardTest, FramesAreRowCopiesOfTheCardsPictureAndLiveOnAfterTheCall)
{
    int id = -1;
    auto device = makeDevice(R"({"camera": "C"})", &id);
    // Without this the delegate records sizes and times but an empty buffer reference, and there
    // would be no pictures to compare.
    delegate->keepBuffers = true;
    ASSERT_TRUE(device->startWithConnection(DLInputConnection::SDI));
    ASSERT_EQ(vcard_step(id, 2), 2);
    vcard_slate(id, "12", "3", "A001", "C");
    ASSERT_EQ(vcard_step(id, 1), 1);

    std::lock_guard lock(delegate->mutex);
    ASSERT_EQ(delegate->frames.size(), 3u);
    // The references point into the recorded frames, which keep the buffers alive. The offsets
    // below count two bytes per pixel: pixel 800 starts at byte 1600, and a full row has 3840
    // bytes.
    const PixelBuffer& first = *delegate->frames[0].buffer;
    const PixelBuffer& second = *delegate->frames[1].buffer;
    const PixelBuffer& slate = *delegate->frames[2].buffer;
    // Compares the references, not the pixels: two frames held at the same time must not share one
    // buffer.
    EXPECT_NE(delegate->frames[0].buffer, delegate->frames[1].buffer);
    // The moving bar moved, and each kept buffer still holds its own picture.
    EXPECT_NE(std::memcmp(first.row(100), second.row(100), 1920 * 2), 0);
    // The slate covers the middle of the picture; the corner rows are the same bars as before.
    EXPECT_NE(std::memcmp(second.row(540) + 800 * 2, slate.row(540) + 800 * 2, 300 * 2), 0);
    EXPECT_EQ(std::memcmp(second.row(300) + 1800 * 2, slate.row(300) + 1800 * 2, 100 * 2), 0);
}

TEST_F(VirtualCardTest, FramesThatFindEveryPoolBufferHeldAreDroppedAndCounted)
{
    int id = -1;
    auto device = makeDevice(R"({})", &id);
    delegate->keepBuffers = true; // a receiver that never lets go
    ASSERT_TRUE(device->startWithConnection(DLInputConnection::SDI));
    constexpr int kPool = PixelBufferPool::kDefaultMaxBuffers;
    // The first kPool frames take every buffer and the delegate keeps them, so the last three find
    // none free. The card still counts all its steps as done.
    ASSERT_EQ(vcard_step(id, kPool + 3), kPool + 3);
    EXPECT_EQ(device->droppedFrames(), 3);
    {
        std::lock_guard lock(delegate->mutex);
        EXPECT_EQ(delegate->frames.size(), size_t(kPool));
        // The receiver lets go: frames arrive again and the count stays.
        delegate->frames.clear();
        // Changed under the lock because the callback reads it under the same lock. With it off,
        // each new buffer goes back to the pool and the next frames are not dropped.
        delegate->keepBuffers = false;
    }
    ASSERT_EQ(vcard_step(id, 2), 2);
    EXPECT_EQ(device->droppedFrames(), 3);
    {
        std::lock_guard lock(delegate->mutex);
        ASSERT_EQ(delegate->frames.size(), 2u);
        // The dropped frames leave a gap in stream time: the card went on.
        EXPECT_EQ(delegate->frames[0].streamTime.value, int64_t(kPool + 3) * 1001);
    }

    // Frames without a signal, and a camera's frames of another size on a card that cannot follow it,
    // are not drops: they never were pictures of the current format.
    vcard_set_signal(id, 0);
    ASSERT_EQ(vcard_step(id, 2), 2);
    vcard_set_signal(id, 1);
    device->stop();
    int plainId = -1;
    // The camera sends 2160p while the device stays in its 1080p start mode, so both frames
    // stepped below have the wrong size from the beginning.
    auto plain = makeDevice(R"({"formatDetection": false, "mode": "2160p25"})", &plainId);
    ASSERT_TRUE(plain->startWithConnection(DLInputConnection::SDI));
    ASSERT_EQ(vcard_step(plainId, 2), 2);
    // Read after stop(), which must not reset the count, and still 3 although two frames without a
    // signal went by since.
    EXPECT_EQ(device->droppedFrames(), 3);
    EXPECT_EQ(plain->droppedFrames(), 0);
}

} // namespace

// The camera-flag trigger: the ancillary flag and its hold, the timecode's recording flag, and the
// fall-back to the on-screen display.
#include "Trigger/CameraRecFlagTrigger.h"
#include "Trigger/SteppedRecognizer.h"
#include "RecognizerScope.h"

#include "Platform/SerialQueue.h"

#include <gtest/gtest.h>

namespace {
using TS = TriggerState;
using Source = CameraRecFlagTrigger::Source;

DLAncPacket flagPacket(qsizetype payloadBytes, uint8_t byte10)
{
    QByteArray payload(payloadBytes, '\0');
    if (payloadBytes > 10) {
        payload[10] = char(byte10);
    }
    return DLAncPacket{0x52, 0x4D, payload};
}

// The channel's order for one frame: the timecode flag, then evaluation, then the picture. No scan is
// ever finished here, so the trigger's fields are touched by the test thread alone.
class CameraRecFlagTriggerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        queue = std::make_shared<SerialQueue>(QStringLiteral("capture.channel.1"));
        trigger = std::make_shared<CameraRecFlagTrigger>(queue);
        frame = PixelBufferRef::makeStandalone(64, 36);
    }

    void TearDown() override
    {
        trigger.reset();
        queue->shutdown();
        queue->waitUntilStopped(5000);
    }

    TS frameWith(std::optional<bool> timecodeFlag, const DLAncPackets& packets = {})
    {
        trigger->didReceiveTimecodeFlag(timecodeFlag);
        const std::optional<Timecode> timecode =
            timecodeFlag ? std::optional(Timecode{1, 0, 0, 0, false}) : std::nullopt;
        const TS answer = trigger->evaluate(timecode, timecodeFlag ? std::optional<uint32_t>(0) : std::nullopt,
                                            packets);
        trigger->didReceiveFrame(frame);
        return answer;
    }

    std::shared_ptr<SteppedRecognizer> recognizer = std::make_shared<SteppedRecognizer>();
    RecognizerScope installed{recognizer};
    std::shared_ptr<SerialQueue> queue;
    std::shared_ptr<CameraRecFlagTrigger> trigger;
    PixelBufferRef frame;
};

TEST_F(CameraRecFlagTriggerTest, ReadsTheFlagFromTheEleventhPayloadByte)
{
    const struct {
        const char* name;
        DLAncPackets packets;
        TS expected;
        Source source;
    } rows[] = {
        {"11 bytes, flag set", {flagPacket(11, 0x02)}, TS::Recording, Source::Hanc},
        {"11 bytes, every other bit set", {flagPacket(11, 0xFD)}, TS::Stopped, Source::Hanc},
        {"longer payload", {flagPacket(40, 0x03)}, TS::Recording, Source::Hanc},
        {"10 bytes do not decide", {flagPacket(10, 0)}, TS::Unknown, Source::Osd},
        {"a short packet ends the search", {flagPacket(10, 0), flagPacket(11, 0x02)}, TS::Unknown, Source::Osd},
        {"other identifiers are passed over", {DLAncPacket{0x52, 0x4E, QByteArray(11, '\x02')}, flagPacket(11, 0x02)},
         TS::Recording, Source::Hanc},
        {"no packets", {}, TS::Unknown, Source::Osd},
    };
    for (const auto& row : rows) {
        trigger = std::make_shared<CameraRecFlagTrigger>(queue);
        EXPECT_EQ(frameWith(std::nullopt, row.packets), row.expected) << row.name;
        EXPECT_EQ(trigger->source(), row.source) << row.name;
    }
}

TEST_F(CameraRecFlagTriggerTest, HoldsTheAncillaryStateFor29Frames)
{
    // With a trusted timecode flag behind it, the 30th frame falls through to the timecode.
    frameWith(true);
    EXPECT_EQ(frameWith(false, {flagPacket(11, 0x02)}), TS::Recording);
    for (int i = 1; i <= 29; ++i) {
        ASSERT_EQ(frameWith(false), TS::Recording) << "frame " << i;
        ASSERT_EQ(trigger->source(), Source::Hanc) << "frame " << i;
    }
    EXPECT_EQ(frameWith(false), TS::Stopped);
    EXPECT_EQ(trigger->source(), Source::Rp188);

    // A deciding packet takes over again at once.
    EXPECT_EQ(frameWith(false, {flagPacket(11, 0x00)}), TS::Stopped);
    EXPECT_EQ(trigger->source(), Source::Hanc);
}

TEST_F(CameraRecFlagTriggerTest, FollowsTheTimecodeFlagOnceItWasSet)
{
    // A flag that was never set is not trusted.
    EXPECT_EQ(frameWith(false), TS::Unknown);
    EXPECT_EQ(trigger->source(), Source::Osd);
    EXPECT_EQ(frameWith(true), TS::Recording);
    EXPECT_EQ(trigger->source(), Source::Rp188);
    EXPECT_EQ(frameWith(false), TS::Stopped);
    EXPECT_EQ(trigger->source(), Source::Rp188);

    // 30 frames without timecode keep the timecode flag; the 31st hands over to the display.
    for (int i = 1; i <= 30; ++i) {
        ASSERT_EQ(frameWith(std::nullopt), TS::Stopped) << "frame " << i;
        ASSERT_EQ(trigger->source(), Source::Rp188) << "frame " << i;
    }
    EXPECT_EQ(frameWith(std::nullopt), TS::Unknown);
    EXPECT_EQ(trigger->source(), Source::Osd);

    // A frame with timecode in between starts the count again; a false flag alone does not restore trust.
    EXPECT_EQ(frameWith(false), TS::Unknown);
    EXPECT_EQ(trigger->source(), Source::Osd);
}

TEST_F(CameraRecFlagTriggerTest, ScansTheDisplayOnlyWhileItDecides)
{
    // 30 frames while the ancillary flag decides (the packet's and 29 held), then six with the display
    // deciding: the display counts only the latter, so its first scan falls on the sixth of them.
    frameWith(std::nullopt, {flagPacket(11, 0x02)});
    for (int i = 1; i <= 29; ++i) {
        frameWith(std::nullopt);
    }
    EXPECT_EQ(trigger->source(), Source::Hanc);
    EXPECT_EQ(recognizer->pendingCount(), 0);
    for (int i = 1; i <= 5; ++i) {
        frameWith(std::nullopt);
        EXPECT_EQ(trigger->source(), Source::Osd);
    }
    EXPECT_EQ(recognizer->pendingCount(), 0);
    frameWith(std::nullopt);
    EXPECT_EQ(recognizer->pendingCount(), 1);
    EXPECT_FALSE(trigger->lastTriggerWasPlay());
}
} // namespace

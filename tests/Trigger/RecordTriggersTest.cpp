// The simple record triggers: by hand, a maker profile's flag bit, and record-run timecode.
#include "Trigger/RecordTriggers.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
using TS = TriggerState;

Timecode tc(int frame)
{
    return Timecode{10, 0, frame / 24, frame % 24, false};
}

VancFlagProfile userBitsProfile(bool recordingWhenSet)
{
    return VancFlagProfile{true, "userBits", "", "", 0, "0x00000010", recordingWhenSet, std::nullopt};
}

VancFlagProfile packetProfile(const QString& did, int64_t byteIndex = 2)
{
    return VancFlagProfile{true, "vanc", did, "0x4d", byteIndex, "0x80", true, std::nullopt};
}

DLAncPacket packet(uint8_t did, uint8_t sdid, QByteArray payload)
{
    return DLAncPacket{did, sdid, std::move(payload)};
}

TEST(ManualAndRedTriggers, NeverHaveAnOpinion)
{
    ManualTrigger manual;
    RedRcp2Trigger red;
    const DLAncPackets flag = {packet(0x52, 0x4D, QByteArray(11, '\x02'))};
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(manual.evaluate(tc(i), 0xFFFFFFFF, flag), TS::Unknown);
        EXPECT_EQ(red.evaluate(tc(i % 3), 0xFFFFFFFF, flag), TS::Unknown);
    }
}

TEST(VancFlagTrigger, FollowsTheUserBitsBothWays)
{
    const struct {
        const char* name;
        bool recordingWhenSet;
        std::optional<uint32_t> userBits;
        TS expected;
    } rows[] = {
        {"set bit, recording when set", true, 0x10, TS::Recording},
        {"set bit among others", true, 0xFFFFFFFF, TS::Recording},
        {"clear bit, recording when set", true, 0x00, TS::Stopped},
        {"other bits only", true, 0xEF, TS::Stopped},
        {"no timecode", true, std::nullopt, TS::Unknown},
        {"set bit, recording when clear", false, 0x10, TS::Stopped},
        {"clear bit, recording when clear", false, 0x00, TS::Recording},
        {"no timecode, recording when clear", false, std::nullopt, TS::Unknown},
    };
    // Packets are not looked at for a user-bits profile, even one that would match.
    const DLAncPackets packets = {packet(0, 0, QByteArray(4, '\xFF'))};
    for (const auto& row : rows) {
        VancFlagTrigger trigger(userBitsProfile(row.recordingWhenSet));
        const std::optional<Timecode> timecode = row.userBits ? std::optional(tc(1)) : std::nullopt;
        EXPECT_EQ(trigger.evaluate(timecode, row.userBits, packets), row.expected) << row.name;
    }
}

TEST(VancFlagTrigger, FollowsThePayloadBitOfTheFirstMatchingPacket)
{
    const QByteArray on("\x00\x00\x80", 3);
    const QByteArray off("\x00\x00\x7F", 3);
    const struct {
        const char* name;
        VancFlagProfile profile;
        DLAncPackets packets;
        TS expected;
    } rows[] = {
        {"flag set", packetProfile("0X52"), {packet(0x52, 0x4D, on)}, TS::Recording},
        {"flag clear", packetProfile("0x52"), {packet(0x52, 0x4D, off)}, TS::Stopped},
        {"first matching packet decides", packetProfile("52"), {packet(0x52, 0x4D, off), packet(0x52, 0x4D, on)},
         TS::Stopped},
        {"other packets are passed over", packetProfile("52"), {packet(0x52, 0x4E, off), packet(0x52, 0x4D, on)},
         TS::Recording},
        {"did 152 counts by its low 8 bits", packetProfile("152"), {packet(0x52, 0x4D, on)}, TS::Recording},
        {"unreadable did matches identifier 0 only", packetProfile("zz"), {packet(0x52, 0x4D, on)}, TS::Unknown},
        {"unreadable did, identifier 0", packetProfile("zz"), {packet(0x00, 0x4D, on)}, TS::Recording},
        {"byte index past the payload", packetProfile("52", 3), {packet(0x52, 0x4D, on)}, TS::Unknown},
        {"byte index past a short first packet", packetProfile("52", 2),
         {packet(0x52, 0x4D, QByteArray(2, '\x80')), packet(0x52, 0x4D, on)}, TS::Unknown},
        {"negative byte index", packetProfile("52", -1), {packet(0x52, 0x4D, on)}, TS::Unknown},
        {"no packets", packetProfile("52"), {}, TS::Unknown},
    };
    for (const auto& row : rows) {
        VancFlagTrigger trigger(row.profile);
        // User bits are not looked at for a packet profile.
        EXPECT_EQ(trigger.evaluate(tc(1), 0xFFFFFFFF, row.packets), row.expected) << row.name;
    }
}

// Feeds frames to a Rec Run trigger and returns the answers.
std::vector<TS> run(RecRunTrigger& trigger, const std::vector<std::optional<Timecode>>& frames)
{
    std::vector<TS> answers;
    for (const auto& timecode : frames) {
        answers.push_back(trigger.evaluate(timecode, std::nullopt, {}));
    }
    return answers;
}

std::vector<std::optional<Timecode>> frozen(int count, int at = 0)
{
    return std::vector<std::optional<Timecode>>(size_t(count), tc(at));
}

std::vector<std::optional<Timecode>> advancing(int count, int from)
{
    std::vector<std::optional<Timecode>> frames;
    for (int i = 0; i < count; ++i) {
        frames.push_back(tc(from + i));
    }
    return frames;
}

TEST(RecRunTrigger, LearnsFreeRunningTimecodeAndThenHasNoOpinion)
{
    RecRunTrigger trigger;
    for (const TS answer : run(trigger, advancing(45, 0))) {
        EXPECT_EQ(answer, TS::Unknown);
    }
    // Running on, with a frame or two that repeat its timecode now and then: still no opinion.
    EXPECT_EQ(run(trigger, {tc(45), tc(46), tc(46), tc(47), tc(47), tc(48)}), std::vector<TS>(6, TS::Unknown));
    for (const TS answer : run(trigger, advancing(100, 49))) {
        EXPECT_EQ(answer, TS::Unknown);
    }
}

TEST(RecRunTrigger, AFreeRunningCameraWhoseTimecodeStandsStillForAWhileNeverRecords)
{
    // A re-preset or a menu change holds the timecode for 1 to 60 frames; then it runs on. Every length,
    // twice over: the trigger learns afresh after the first hold and knows the camera again.
    for (int hold = 1; hold <= int(RecRunTrigger::kLongestFreeRunHold); ++hold) {
        SCOPED_TRACE(hold);
        RecRunTrigger trigger;
        std::vector<TS> answers = run(trigger, advancing(65, 0));
        for (int from : {64, 64 + 400}) {
            const auto held = run(trigger, frozen(hold, from));
            const auto after = run(trigger, advancing(400, from + 1));
            answers.insert(answers.end(), held.begin(), held.end());
            answers.insert(answers.end(), after.begin(), after.end());
        }
        EXPECT_EQ(answers, std::vector<TS>(answers.size(), TS::Unknown));
    }
}

TEST(RecRunTrigger, ACameraRecordingWhileItLearnedIsFollowedOnceItsTimecodeStandsLongerThanAHold)
{
    // Rolling when the trigger began: 45 running frames look free-running, until a cut that lasts
    // longer than a free-running camera's timecode ever stands.
    const int longestHold = int(RecRunTrigger::kLongestFreeRunHold);
    for (const int cutFrames : {longestHold + 1, longestHold + 2, 500}) {
        SCOPED_TRACE(cutFrames);
        RecRunTrigger trigger;
        EXPECT_EQ(run(trigger, advancing(45, 0)).back(), TS::Unknown);
        EXPECT_EQ(run(trigger, advancing(20, 45)), std::vector<TS>(20, TS::Unknown));
        std::vector<TS> cut(size_t(cutFrames), TS::Stopped);
        std::fill_n(cut.begin(), longestHold, TS::Unknown);
        EXPECT_EQ(run(trigger, frozen(cutFrames, 64)), cut);
        // Rolled again: recording on the second running frame, stopped on the third still one.
        EXPECT_EQ(run(trigger, advancing(3, 65)), (std::vector{TS::Stopped, TS::Recording, TS::Recording}));
        EXPECT_EQ(run(trigger, frozen(3, 67)), (std::vector{TS::Recording, TS::Recording, TS::Stopped}));
    }
}

TEST(RecRunTrigger, LearningAfreshAfterAHoldTellsACameraThatRollsAndCuts)
{
    // A camera recording while the trigger learned, cut for a moment and rolled again for 12 frames:
    // what follows the short cut is learned as record-run timecode, and the next roll is a take.
    RecRunTrigger trigger;
    run(trigger, advancing(65, 0));
    EXPECT_EQ(run(trigger, frozen(10, 64)), std::vector<TS>(10, TS::Unknown));
    const std::vector<TS> relearned = [&] {
        auto frames = advancing(12, 65);
        const auto cut = frozen(33, 76);
        frames.insert(frames.end(), cut.begin(), cut.end());
        return run(trigger, frames);
    }();
    EXPECT_EQ(std::vector<TS>(relearned.begin(), relearned.end() - 1), std::vector<TS>(44, TS::Unknown));
    EXPECT_EQ(relearned.back(), TS::Stopped);
    EXPECT_EQ(run(trigger, advancing(2, 77)), (std::vector{TS::Stopped, TS::Recording}));
}

TEST(RecRunTrigger, FollowsRecordRunTimecode)
{
    RecRunTrigger trigger;
    const std::vector<TS> learning = run(trigger, frozen(45));
    EXPECT_EQ(learning[43], TS::Unknown);
    EXPECT_EQ(learning[44], TS::Stopped);
    EXPECT_EQ(run(trigger, advancing(2, 1)), (std::vector{TS::Stopped, TS::Recording}));
    EXPECT_EQ(run(trigger, frozen(3, 2)), (std::vector{TS::Recording, TS::Recording, TS::Stopped}));
    // A still frame between running ones starts the run count again.
    EXPECT_EQ(run(trigger, {tc(3), tc(3), tc(4), tc(5)}), (std::vector{TS::Stopped, TS::Stopped, TS::Stopped,
                                                                        TS::Recording}));
}

TEST(RecRunTrigger, FreeRunThresholdIsAFloatRatioAbove0_8)
{
    // The first frame after creation counts as still; then `runningFrames` advance and the rest stand.
    const struct {
        int runningFrames;
        TS atFrame45;
        TS afterwards; // two more advancing frames
    } rows[] = {
        {36, TS::Recording, TS::Recording}, // 36/45 is exactly 0.8f: not free-running
        {37, TS::Unknown, TS::Unknown},     // free-running for ever
        {22, TS::Stopped, TS::Recording},   // 22 running against 23 still
        {23, TS::Recording, TS::Recording},
    };
    for (const auto& row : rows) {
        RecRunTrigger trigger;
        auto frames = frozen(1);
        const auto running = advancing(row.runningFrames, 1);
        frames.insert(frames.end(), running.begin(), running.end());
        const auto still = frozen(44 - row.runningFrames, row.runningFrames);
        frames.insert(frames.end(), still.begin(), still.end());
        ASSERT_EQ(frames.size(), 45u);
        EXPECT_EQ(run(trigger, frames).back(), row.atFrame45) << row.runningFrames;
        EXPECT_EQ(run(trigger, advancing(2, 100)).back(), row.afterwards) << row.runningFrames;
    }
}

TEST(RecRunTrigger, FramesWithoutTimecodeCountForNothing)
{
    RecRunTrigger trigger;
    // 45 frozen frames with a frame without timecode after each: the learning ends at the 45th frame
    // that has one, and the gaps neither count nor make the next frame look like the first.
    std::vector<TS> withTimecode;
    for (int i = 0; i < 45; ++i) {
        withTimecode.push_back(trigger.evaluate(tc(7), std::nullopt, {}));
        EXPECT_EQ(trigger.evaluate(std::nullopt, std::nullopt, {}), TS::Unknown);
    }
    EXPECT_EQ(withTimecode[43], TS::Unknown);
    EXPECT_EQ(withTimecode[44], TS::Stopped);
    EXPECT_EQ(trigger.evaluate(tc(8), std::nullopt, {}), TS::Stopped);
    EXPECT_EQ(trigger.evaluate(std::nullopt, std::nullopt, {}), TS::Unknown);
    EXPECT_EQ(trigger.evaluate(tc(9), std::nullopt, {}), TS::Recording);
}
} // namespace

/*
 * Pins down the arithmetic between timecodes, frame numbers and frame rates with values worked out
 * by hand.
 */
#include "Values/FrameRate.h"
#include "Values/Timecode.h"

#include <gtest/gtest.h>

struct FrameNumberCase {
    const char* name;
    Timecode timecode;
    int fps;
    int64_t expected;
};

class FrameNumber : public ::testing::TestWithParam<FrameNumberCase> {};

TEST_P(FrameNumber, CountsFramesSinceMidnight)
{
    const auto& c = GetParam();
    EXPECT_EQ(c.timecode.frameNumber(c.fps), c.expected);
}

// Drop-frame skips two numbers a minute at 30 fps, four at 60, except in every tenth minute. An
// hour has 54 such minutes: 108000 - 108 = 107892, and 216000 - 216 = 215784. At 0:01:00:02 the
// count is 1800 + 2 - 2 = 1800, right after 0:00:59:29.
INSTANTIATE_TEST_SUITE_P(
    Table, FrameNumber,
    ::testing::Values(FrameNumberCase{"OneHourNonDrop", {1, 0, 0, 0, false}, 30, 108000},
                      FrameNumberCase{"OneHourDrop", {1, 0, 0, 0, true}, 30, 107892},
                      FrameNumberCase{"OneHourDrop60", {1, 0, 0, 0, true}, 60, 215784},
                      FrameNumberCase{"TenMinutesDrop", {0, 10, 0, 0, true}, 30, 17982},
                      FrameNumberCase{"FirstFrameAfterSkip", {0, 1, 0, 2, true}, 30, 1800},
                      FrameNumberCase{"DropAt24StillSkipsTwo", {0, 1, 0, 0, true}, 24, 1440 - 2},
                      FrameNumberCase{"Midnight", {0, 0, 0, 0, true}, 30, 0},
                      FrameNumberCase{"LastFrameOfDay", {23, 59, 59, 29, false}, 30, 24 * 3600 * 30 - 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Timecode, EqualityIncludesDropFrame)
{
    const Timecode a{1, 2, 3, 4, false};
    Timecode b = a;
    EXPECT_EQ(a, b);
    b.dropFrame = true;
    EXPECT_NE(a, b);
}

TEST(Timecode, WallClockIsTimeOfDayAtAnyRate)
{
    for (int fps : {24, 30, 60}) {
        // The 700 ms are left out: the frame field stays 0 at each rate, though at 30 fps they
        // would make 21 frames.
        const Timecode t = Timecode::wallClock(fps, QTime(14, 5, 9, 700));
        EXPECT_EQ(t, (Timecode{14, 5, 9, 0, false})) << fps;
    }
}

TEST(FrameRate, NominalRateRoundsHalfAwayFromZero)
{
    // The pair is a frame's duration as a fraction of a second, so the rate is the second number
    // over the first: 24000 / 1001 = 23.976, rounded to 24.
    EXPECT_EQ((FrameRate{1001, 24000}.nominalRate()), 24);
    EXPECT_EQ((FrameRate{1001, 30000}.nominalRate()), 30);
    EXPECT_EQ((FrameRate{1001, 60000}.nominalRate()), 60);
    EXPECT_EQ((FrameRate{1, 25}.nominalRate()), 25);
    EXPECT_EQ((FrameRate{2, 5}.nominalRate()), 3); // 2.5
    EXPECT_EQ((FrameRate{1000, 50000}.nominalRate()), 50);
}

/*
 * Pins down the arithmetic of times kept as a value over a time scale: rounding when the scale
 * changes, how invalid times spread through operations, and comparison by the time meant, not by
 * the stored fields.
 */
#include "Platform/MediaTime.h"

#include <gtest/gtest.h>

TEST(MediaTime, ConvertScaleRoundsHalfAwayFromZero)
{
    struct Case {
        MediaTime from;
        int32_t scale;
        int64_t expected;
    };
    // INT64_MAX is odd, so halving drops the remainder and doubling gives INT64_MAX - 1, which
    // still fits.
    const Case cases[] = {
        {{1001, 30000}, 48000, 1602},     // 1601.6 → 1602
        {{3, 2}, 1, 2},                   // 1.5 → 2
        {{-3, 2}, 1, -2},                 // −1.5 → −2
        {{5, 4}, 2, 3},                   // 2.5 → 3
        {{1, 3}, 1, 0},                   // 0.33 → 0
        {{2, 3}, 1, 1},                   // 0.67 → 1
        {{48000, 48000}, 30000, 30000},   // exact
        {{INT64_MAX / 2, 1}, 2, INT64_MAX - 1}, // no overflow in between
    };
    for (const auto& c : cases) {
        const MediaTime t = c.from.convertScale(c.scale);
        EXPECT_EQ(t.value, c.expected) << c.from.value << "/" << c.from.timeScale << " → " << c.scale;
        EXPECT_EQ(t.timeScale, c.scale);
    }
}

TEST(MediaTime, InvalidStaysInvalid)
{
    EXPECT_FALSE(MediaTime::invalid().convertScale(30000).isValid());
    EXPECT_FALSE((MediaTime{5, 1}.convertScale(0).isValid()));
    EXPECT_FALSE((MediaTime{5, 1} - MediaTime::invalid()).isValid());
    // Zero seconds alone does not tell an invalid time from a real zero.
    EXPECT_EQ(MediaTime::invalid().seconds(), 0.0);
}

TEST(MediaTime, SubtractionAndComparisonAcrossScales)
{
    const MediaTime a{3003, 30000}; // 0.1001 s
    const MediaTime b{1001, 30000};
    const MediaTime d = a - b;
    EXPECT_EQ(d.value, 2002);
    EXPECT_EQ(d.timeScale, 30000);
    // One half is 24000/48000, which leaves 24000/48000.
    EXPECT_DOUBLE_EQ((MediaTime{48000, 48000} - MediaTime{1, 2}).seconds(), 0.5);
    EXPECT_EQ((MediaTime{1, 2}), (MediaTime{24000, 48000}));
    // Cross-multiplied, 1001 × 25 = 25025 is less than 1 × 30000.
    EXPECT_LT((MediaTime{1001, 30000}), (MediaTime{1, 25}));
    EXPECT_DOUBLE_EQ((MediaTime{1001, 30000}.seconds()), 1001.0 / 30000.0);
}

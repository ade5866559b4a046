// The meters' level mapping and the columns' movement.
#include "UI/Multiview/AudioMeterView.h"

#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <cmath>

TEST(AudioMeterView, LevelsMapToDecibelsFillAndColour)
{
    const QColor red = QColor::fromHsvF(0.0f, 0.85f, 1.0f);
    const QColor amber = QColor::fromHsvF(0.13f, 1.0f, 1.0f);
    const QColor green = QColor::fromHsvF(0.35f, 0.9f, 0.85f);
    struct Row {
        const char* name;
        float level;
        double dB;
        double fraction;
        QColor colour;
    };
    const Row rows[] = {
        {"silence reads -140 dB, empty", 0.0f, -140, 0, green},
        {"0.0005 is below the range", 0.0005f, -66.02, 0, green},
        {"0.01 fills a third", 0.01f, -40, 1.0 / 3.0, green},
        {"0.5 fills nine tenths, amber", 0.5f, -6.02, 0.8997, amber},
        {"full scale fills the bar, red", 1.0f, 0, 1, red},
        {"above full scale stays full", 2.0f, 6.02, 1, red},
    };
    for (const Row& row : rows) {
        const MeterReading reading = MeterReading::of(row.level);
        EXPECT_NEAR(reading.dB, row.dB, 0.01) << row.name;
        EXPECT_NEAR(reading.fraction, row.fraction, 0.001) << row.name;
        EXPECT_EQ(reading.colour, row.colour) << row.name;
    }
}

TEST(AudioMeterView, BothColourThresholdsAreStrict)
{
    EXPECT_EQ(MeterReading::colourFor(-3.0), QColor::fromHsvF(0.13f, 1.0f, 1.0f));
    EXPECT_EQ(MeterReading::colourFor(-2.99), QColor::fromHsvF(0.0f, 0.85f, 1.0f));
    EXPECT_EQ(MeterReading::colourFor(-9.0), QColor::fromHsvF(0.35f, 0.9f, 0.85f));
    EXPECT_EQ(MeterReading::colourFor(-8.99), QColor::fromHsvF(0.13f, 1.0f, 1.0f));
}

TEST(AudioMeterView, LargeTilesHaveWiderBars)
{
    AudioMeterView meters(false);
    EXPECT_EQ(meters.barWidth(), 10);
    meters.setLarge(true);
    EXPECT_EQ(meters.barWidth(), 16);
    EXPECT_EQ(meters.sizeHint().width(), 36);
}

// The columns move to a new level linearly over 40 ms from where they stand; the level itself is read at
// once. The movement is stepped by hand, not by the clock.
TEST(AudioMeterView, ColumnsMoveLinearlyToANewLevelFromWhereTheyStand)
{
    const QColor green = QColor::fromHsvF(0.35f, 0.9f, 0.85f);
    const QColor red = QColor::fromHsvF(0.0f, 0.85f, 1.0f);
    AudioMeterView meters(false);
    meters.resize(meters.sizeHint().width(), 120);
    meters.show();
    meters.setLevels(0.01f, 1.0f); // a third of the bar in green; the whole bar in red
    EXPECT_FLOAT_EQ(meters.levelL(), 0.01f);
    EXPECT_FLOAT_EQ(meters.levelR(), 1.0f);
    QVariantAnimation* motion = meters.motion();
    ASSERT_EQ(motion->state(), QAbstractAnimation::Running);
    EXPECT_EQ(motion->duration(), 40);
    motion->pause();
    using Side = AudioMeterView::Side;
    const struct {
        int ms;
        double left;
        double right;
    } steps[] = {{0, 0, 0}, {10, 1.0 / 12, 0.25}, {20, 1.0 / 6, 0.5}};
    for (const auto& step : steps) {
        motion->setCurrentTime(step.ms);
        EXPECT_NEAR(meters.shownFraction(Side::left), step.left, 1e-6) << step.ms << " ms";
        EXPECT_NEAR(meters.shownFraction(Side::right), step.right, 1e-6) << step.ms << " ms";
    }
    // The colour moves with the height: at 20 ms halfway from green to red.
    const QColor halfway = meters.shownColour(Side::right);
    EXPECT_NEAR(halfway.redF(), (green.redF() + red.redF()) / 2, 0.01);
    EXPECT_NEAR(halfway.greenF(), (green.greenF() + red.greenF()) / 2, 0.01);
    EXPECT_EQ(meters.shownColour(Side::left).rgb(), green.rgb());

    // Silence halfway: the left column falls from a sixth, the right one, unchanged, goes on from half.
    meters.setLevels(0.0f, 1.0f);
    ASSERT_EQ(motion->state(), QAbstractAnimation::Running);
    motion->pause();
    motion->setCurrentTime(0);
    EXPECT_NEAR(meters.shownFraction(Side::left), 1.0 / 6, 1e-6);
    EXPECT_NEAR(meters.shownFraction(Side::right), 0.5, 1e-6);
    motion->setCurrentTime(40);
    EXPECT_NEAR(meters.shownFraction(Side::left), 0, 1e-6);
    EXPECT_NEAR(meters.shownFraction(Side::right), 1, 1e-6);

    // A level within the same pixel starts nothing.
    motion->stop();
    meters.setLevels(0.0f, 0.9999f);
    EXPECT_EQ(motion->state(), QAbstractAnimation::Stopped);
}

TEST(AudioMeterView, NothingMovesWhileHidden)
{
    AudioMeterView meters(true);
    meters.resize(meters.sizeHint().width(), 120);
    meters.show();
    meters.setLevels(0.5f, 0.5f);
    ASSERT_EQ(meters.motion()->state(), QAbstractAnimation::Running);
    meters.hide();
    EXPECT_EQ(meters.motion()->state(), QAbstractAnimation::Stopped);
    EXPECT_NEAR(meters.shownFraction(AudioMeterView::Side::left), MeterReading::of(0.5f).fraction, 1e-9);
    meters.setLevels(0.01f, 0.01f);
    EXPECT_EQ(meters.motion()->state(), QAbstractAnimation::Stopped);
    EXPECT_NEAR(meters.shownFraction(AudioMeterView::Side::right), 1.0 / 3, 1e-6);
}

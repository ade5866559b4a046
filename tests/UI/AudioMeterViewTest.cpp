// The meters' level mapping.
#include "UI/AudioMeterView.h"

#include <gtest/gtest.h>

#include <cmath>

// Checks how a linear audio level becomes decibels, a bar fraction and a colour, where the colours
// change, and how wide the bars are. The mapping is tested through MeterReading without a widget;
// only the last test builds the view.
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
    // The decibels are 20·log10(level), and the bar spans -60 to 0 dB: level 0.01 gives -40 dB,
    // and (-40 + 60) / 60 fills a third. The fraction is held within 0 to 1, while the decibels go
    // on beyond both ends. Silence has no finite logarithm, so it reads -140.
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
    // Decibels are passed in directly, so rounding in the logarithm cannot blur the exact limits
    // of -3 and -9.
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
    // Read after setLarge, so this is the hint for the large form.
    EXPECT_EQ(meters.sizeHint().width(), 36);
}

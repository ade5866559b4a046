// Theme colours and the weight rule.
#include "UI/Common/Theme.h"

#include <gtest/gtest.h>

// In light the heavy weights listed all fall to Normal. In dark they fall only part of the way,
// Bold and DemiBold to Medium, Black and ExtraBold to DemiBold, while Normal and Light pass
// through unchanged.
TEST(Theme, WeightRuleKeepsRegularInLightAndSoftensBoldInDark)
{
    struct Row {
        QFont::Weight weight;
        ColorScheme scheme;
        QFont::Weight expected;
    };
    const Row rows[] = {
        {QFont::Bold, ColorScheme::light, QFont::Normal},   {QFont::Black, ColorScheme::light, QFont::Normal},
        {QFont::Bold, ColorScheme::dark, QFont::Medium},    {QFont::DemiBold, ColorScheme::dark, QFont::Medium},
        {QFont::Black, ColorScheme::dark, QFont::DemiBold}, {QFont::ExtraBold, ColorScheme::dark, QFont::DemiBold},
        {QFont::Normal, ColorScheme::dark, QFont::Normal},  {QFont::Light, ColorScheme::dark, QFont::Light},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Theme::weight(row.weight, row.scheme), row.expected) << int(row.weight) << " " << int(row.scheme);
}

TEST(Theme, InkIsBlackInLightAndWhiteInDarkAtTheOpacityGiven)
{
    const QColor light = Theme::ink(0.5, ColorScheme::light);
    const QColor dark = Theme::ink(0.5, ColorScheme::dark);
    // rgb() reports a colour as opaque whatever its alpha, so half-opaque ink still equals solid
    // black or white here; the opacity needs its own checks below.
    EXPECT_EQ(light.rgb(), QColor(Qt::black).rgb());
    EXPECT_EQ(dark.rgb(), QColor(Qt::white).rgb());
    EXPECT_NEAR(light.alphaF(), 0.5, 0.01);
    EXPECT_NEAR(dark.alphaF(), 0.5, 0.01);
    EXPECT_EQ(Theme::ink(0, ColorScheme::dark).alpha(), 0);
    EXPECT_EQ(Theme::ink(0, ColorScheme::light).alpha(), 0);
    EXPECT_EQ(Theme::bar(ColorScheme::light).red(), 237);
    EXPECT_EQ(Theme::bar(ColorScheme::dark).red(), 33);
}

TEST(Theme, ChipStyleOnUsesTheTintOffUsesTheOffColoursWithoutFill)
{
    // The arguments after the switch are the tint, then the text and stroke colours used when off.
    // On ignores those two and derives fill and stroke from the tint at 12% and 60% opacity.
    const ChipStyle on = ChipStyle::make(true, Theme::blue(), Qt::gray, Qt::darkGray, 5);
    EXPECT_EQ(on.text, Theme::blue());
    EXPECT_EQ(on.fill.rgb(), Theme::blue().rgb());
    EXPECT_NEAR(on.fill.alphaF(), 0.12, 0.01);
    EXPECT_NEAR(on.stroke.alphaF(), 0.6, 0.01);
    const ChipStyle off = ChipStyle::make(false, Theme::blue(), Qt::gray, Qt::darkGray, 5);
    // QColor equality includes alpha, so the off colours must come through at full opacity.
    EXPECT_EQ(off.text, QColor(Qt::gray));
    EXPECT_EQ(off.fill.alpha(), 0);
    EXPECT_EQ(off.stroke, QColor(Qt::darkGray));
}

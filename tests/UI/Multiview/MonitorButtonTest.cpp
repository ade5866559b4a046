// The monitoring button: its state changes at once, its drawing springs to it.
#include "UI/Common/Motion.h"
#include "UI/Multiview/MonitorButton.h"

#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace {

constexpr double kResponse = 0.22;
constexpr double kDamping = 0.55;

TEST(MonitorButton, TheDrawingSpringsToANewStateTheStateIsReadAtOnce)
{
    MonitorButton button;
    button.resize(button.sizeHint());
    button.show();
    button.setOn(true);
    EXPECT_TRUE(button.isOn());
    QVariantAnimation* change = button.change();
    ASSERT_EQ(change->state(), QAbstractAnimation::Running);
    EXPECT_EQ(change->duration(), Motion::springDurationMs<220>());
    change->pause();

    change->setCurrentTime(0);
    EXPECT_DOUBLE_EQ(button.shownOnness(), 0.0);
    EXPECT_NEAR(button.symbolScale(), 0.85, 1e-9);
    for (const int ms : {40, 90, 132, 200, 400}) {
        change->setCurrentTime(ms);
        EXPECT_NEAR(button.shownOnness(), Motion::spring(ms / 1000.0, kResponse, kDamping), 1e-6) << ms << " ms";
    }
    // Near its first peak the spring carries the drawing past the new look: the symbol grows past its size.
    change->setCurrentTime(132);
    EXPECT_GT(button.shownOnness(), 1.05);
    EXPECT_GT(button.symbolScale(), 1.0);

    // Turned off during the change, the drawing springs back from where it stands.
    change->setCurrentTime(40);
    const double standing = button.shownOnness();
    ASSERT_GT(standing, 0.2);
    button.setOn(false);
    EXPECT_FALSE(button.isOn());
    ASSERT_EQ(change->state(), QAbstractAnimation::Running);
    change->pause();
    change->setCurrentTime(0);
    EXPECT_NEAR(button.shownOnness(), standing, 1e-9);
    change->setCurrentTime(change->duration());
    EXPECT_EQ(change->state(), QAbstractAnimation::Stopped);
    EXPECT_NEAR(button.shownOnness(), 0.0, 1e-9);
    EXPECT_NEAR(button.symbolScale(), 1.0, 1e-9);
}

TEST(MonitorButton, AHiddenButtonShowsTheNewStateWithoutMoving)
{
    MonitorButton button;
    button.resize(button.sizeHint());
    button.show();
    button.setOn(true);
    ASSERT_EQ(button.change()->state(), QAbstractAnimation::Running);
    button.hide();
    EXPECT_EQ(button.change()->state(), QAbstractAnimation::Stopped);
    EXPECT_DOUBLE_EQ(button.shownOnness(), 1.0);
    button.setOn(false);
    EXPECT_EQ(button.change()->state(), QAbstractAnimation::Stopped);
    EXPECT_DOUBLE_EQ(button.shownOnness(), 0.0);
}

} // namespace

// The spring the views animate with, as a function and as an easing curve.
#include "UI/Common/Motion.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// One spring to try: response in seconds, damping as a fraction of critical (1.0 is critical), and
// whether the curve should pass its target on the way.
struct SpringCase {
    const char* name;
    double response;
    double damping;
    bool overshoots;
};

class SpringTest : public ::testing::TestWithParam<SpringCase> {};

TEST_P(SpringTest, StartsAtZeroSettlesAtOneAndOvershootsOnlyBelowCriticalDamping)
{
    const SpringCase c = GetParam();
    EXPECT_DOUBLE_EQ(Motion::spring(0.0, c.response, c.damping), 0.0);
    const double settled = Motion::spring(Motion::springDurationMs(c.response) / 1000.0, c.response, c.damping);
    EXPECT_NEAR(settled, 1.0, 0.01);
    double highest = 0.0;
    // Samples 400 points out to four times the response: for 0.22 s, every 2.2 ms up to 0.88 s. A
    // spring damped at 0.8 peaks only about 1.5% above its target, so the 1.01 limit leaves little
    // room.
    for (int step = 1; step <= 400; ++step)
        highest = std::max(highest, Motion::spring(step * c.response / 100.0, c.response, c.damping));
    if (c.overshoots)
        EXPECT_GT(highest, 1.01);
    else
        EXPECT_LE(highest, 1.0 + 1e-9);
}

// The names become test name suffixes, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Springs, SpringTest,
                         ::testing::Values(SpringCase{"MonitorButton", 0.22, 0.55, true},
                                           SpringCase{"GlobalNaming", 0.25, 0.75, true},
                                           SpringCase{"FpsField", 0.2, 0.8, true},
                                           SpringCase{"Critical", 0.3, 1.0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SpringCurve, EasesFromZeroToExactlyOneOverItsDuration)
{
    const QEasingCurve curve = Motion::springCurve<220, 550>();
    EXPECT_DOUBLE_EQ(curve.valueForProgress(0.0), 0.0);
    EXPECT_DOUBLE_EQ(curve.valueForProgress(1.0), 1.0);
    // Half of the 880 ms duration is 0.44 s; the template arguments are thousandths, 220 for 0.22
    // and 550 for 0.55.
    EXPECT_NEAR(curve.valueForProgress(0.5), Motion::spring(0.44, 0.22, 0.55), 1e-9);
    EXPECT_EQ(Motion::springDurationMs<220>(), 880);
}

} // namespace

// Sleep prevention never keeps its caller waiting for the message buses.
#include "HungService.h"
#include "Platform/SleepActivity.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

TEST(SleepActivity, ABusThatNeverAnswersKeepsOnlyTheSleepThreadWaiting)
{
    HungService bus;
    ASSERT_TRUE(bus.isListening());
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus.busAddress());
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.busAddress());

    std::optional<SleepActivity> activity;
    activity.emplace(QStringLiteral("test"));
    // The bus gives up on a caller that is still waiting after a long while: one that gave up means the
    // constructor waited for it.
    EXPECT_FALSE(bus.gaveUp()) << "beginning waited for the bus";
    bool mainRan = false;
    QTimer::singleShot(0, [&] { mainRan = true; });
    // The request reached the bus, which answers nothing, while the main thread goes on with its events.
    EXPECT_TRUE(QTest::qWaitFor([&] { return mainRan && bus.accepted() >= 1; }, 15'000));
    EXPECT_FALSE(bus.gaveUp());

    // Ended and begun again while the first request still waits for the bus: both return at once too.
    activity.reset();
    activity.emplace(QStringLiteral("again"));
    activity.reset();
    EXPECT_FALSE(bus.gaveUp()) << "ending or beginning again waited for the bus";
    bus.closeAll();
}

/*
 * Checks which name a take displays, when its setters signal, which thread it belongs to and how a
 * group stores takes. The helper makeTake supplies the takes, signal spies count emissions, and
 * one take is built on a serial queue.
 */
#include "Take/Take.h"

#include "Platform/SerialQueue.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {
TakeRef makeTake(const QString& clip = "S014_C001_T03_A")
{
    return std::make_shared<Take>(clip, "A", "/rec/" + clip + ".mov", FrameRate{1001, 24000});
}
} // namespace

TEST(Take, DisplayNamePrefersRenamedFileThenSlateThenClip)
{
    // The clip name has its own dot, so cutting it at "23." would already fail here, before a file
    // path is set.
    auto take = makeTake("A_23.98fps_T01");
    EXPECT_EQ(take->displayName(), "A_23.98fps_T01");
    take->setDetectedSlateName(QString("S015_C001_T04_A"));
    EXPECT_EQ(take->displayName(), "S015_C001_T04_A");
    take->setRenamedFileURL(QString("/rec/S001_C001_T03_A.mov"));
    EXPECT_EQ(take->displayName(), "S001_C001_T03_A");
    // Dots inside a clip name survive: only the extension goes.
    take->setRenamedFileURL(QString("/rec/day 1/A_23.98fps_T02.mov"));
    EXPECT_EQ(take->displayName(), "A_23.98fps_T02");
    EXPECT_EQ(take->currentFileURL(), "/rec/day 1/A_23.98fps_T02.mov");
}

TEST(Take, SettersEmitEvenForEqualValues)
{
    auto take = makeTake();
    QSignalSpy closed(take.get(), &Take::isClosedChanged);
    take->setIsClosed(false);
    take->setIsClosed(true);
    EXPECT_EQ(closed.count(), 2);
    EXPECT_TRUE(take->isClosed());
}

TEST(Take, MadeOnWorkerBelongsToMainThread)
{
    SerialQueue queue("capture.channel.0");
    TakeRef made;
    queue.async([&] { made = makeTake(); });
    // The block writes made by reference, so the queue has to finish before the test reads it.
    ASSERT_TRUE(queue.drain(2000));
    ASSERT_TRUE(made);
    // A QObject belongs by default to the thread that creates it, which here would be the queue's.
    EXPECT_EQ(made->thread(), QCoreApplication::instance()->thread());
    EXPECT_FALSE(made->takeNumber.has_value());
    EXPECT_FALSE(made->counterKey.has_value());
}

TEST(TakeGroup, KeepsTakesInOrderAdded)
{
    TakeGroup group;
    QSignalSpy changed(&group, &TakeGroup::takesChanged);
    auto a = makeTake("A1");
    auto b = makeTake("B1");
    group.append(a);
    group.append(b);
    ASSERT_EQ(group.takes().size(), 2);
    EXPECT_EQ(group.takes()[0], a);
    EXPECT_EQ(group.takes()[1], b);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_NE(group.id, TakeGroup().id);
}

// Termination signals reach the main thread as a Qt signal, each one, in order.
#include "Main/UnixSignalWatcher.h"

#include "EventLoop.h"

#include <QList>

#include <csignal>

#include <gtest/gtest.h>

TEST(UnixSignalWatcher, TermIntAndHupArriveOnTheMainThread)
{
    UnixSignalWatcher watcher;
    QList<int> received;
    QObject::connect(&watcher, &UnixSignalWatcher::received, [&](int signal) {
        EXPECT_TRUE(QThread::currentThread() == QCoreApplication::instance()->thread());
        received << signal;
    });
    ::raise(SIGTERM); // would end the test process without the watcher
    ::raise(SIGINT);
    ::raise(SIGHUP);
    ASSERT_TRUE(pumpUntil([&] { return received.size() == 3; }));
    EXPECT_EQ(received, (QList<int>{SIGTERM, SIGINT, SIGHUP}));
}

/*
 * Checks a queue that runs its blocks one after another on a thread of its own, and the calls that
 * such a thread sends to the main thread. The blocks capture test locals by reference, so each
 * test drains the queue, stops it or waits for a flag before it reads the results. The tests of
 * main-thread calls also depend on when the test thread runs its events, since a call sent there
 * waits until then. The last test sets the shutting-down state and has to clear it again.
 */
#include "Platform/MainThread.h"
#include "Platform/SerialQueue.h"

#include "EventLoop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>


TEST(SerialQueue, RunsBlocksInOrderOnOneThread)
{
    SerialQueue queue("capture.channel.0", "cap/ch0");
    // Neither container has a lock: only blocks on the queue write to them, and the test thread
    // reads them after the drain.
    std::vector<int> order;
    std::set<std::thread::id> threads;
    for (int i = 0; i < 200; ++i) {
        queue.async([&, i] {
            order.push_back(i);
            threads.insert(std::this_thread::get_id());
            EXPECT_TRUE(queue.isCurrent());
        });
    }
    ASSERT_TRUE(queue.drain(3000));
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(order[i], i);
    }
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
    EXPECT_FALSE(queue.isCurrent());
}

TEST(SerialQueue, ShutdownRunsOrDropsPendingAndRefusesNewWork)
{
    for (auto pending : {SerialQueue::Pending::Run, SerialQueue::Pending::Drop}) {
        SerialQueue queue("capture.channel.1");
        std::atomic<int> ran{0};
        std::atomic<bool> release{false};
        std::atomic<bool> running{false};
        queue.async([&] {
            running = true;
            // Holds the queue's thread, so the five blocks added below are still pending when
            // shutdown is called.
            while (!release) {
                std::this_thread::yield();
            }
            ++ran;
        });
        for (int i = 0; i < 5; ++i) {
            queue.async([&] { ++ran; });
        }
        // Shutdown must find the first block already running; if it were still pending, Drop could
        // discard it and the count would be 0, not 1.
        while (!running) {
            std::this_thread::yield();
        }
        queue.shutdown(pending);
        EXPECT_FALSE(queue.async([&] { ran += 100; }));
        // Released only after shutdown, or the pending blocks could run before the choice between
        // Run and Drop takes effect.
        release = true;
        ASSERT_TRUE(queue.waitUntilStopped(3000));
        // Run gives the held block plus five pending ones, 6; Drop leaves just the held block, 1.
        // The refused block would have added 100.
        EXPECT_EQ(ran.load(), pending == SerialQueue::Pending::Run ? 6 : 1);
    }
}

TEST(SerialQueue, QueueReleasedFromItsOwnBlockDoesNotDeadlock)
{
    auto queue = std::make_shared<SerialQueue>("capture.channel.2");
    std::atomic<bool> done{false};
    // The shared pointer moves into the block, which then holds the only reference; the raw
    // pointer makes the call without adding another.
    SerialQueue* raw = queue.get();
    raw->async([queue = std::move(queue), &done]() mutable {
        queue.reset(); // the last reference goes on the queue's own thread
        // Reached only once the queue's destructor has returned on that thread.
        done = true;
    });
    EXPECT_TRUE(pumpUntil([&] { return done.load(); }));
}

TEST(MainThread, OnMainRunsOnMainThreadAndRespectsContext)
{
    SerialQueue queue("capture.channel.3");
    std::atomic<bool> ranOnMain{false};
    std::atomic<int> contextCalls{0};
    auto* context = new QObject;
    queue.async([&, context] {
        onMain([&] { ranOnMain = isMainThread(); });
        onMain([&] { ++contextCalls; }, context);
    });
    ASSERT_TRUE(queue.drain(2000));
    delete context; // gone before the main thread got to it: the call is dropped
    EXPECT_TRUE(pumpUntil([&] { return ranOnMain.load(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(contextCalls.load(), 0);
}

TEST(MainThread, OnMainSyncWaitsForTheMainThreadAndRefusesOnIt)
{
    EXPECT_FALSE(onMainSync([] {}));
    SerialQueue queue("capture.channel.0");
    std::atomic<int> result{0};
    std::atomic<bool> finished{false};
    queue.async([&] {
        int value = 0;
        // The results tell the failures apart: -1 means the block ran on the wrong thread, -2 that
        // the call was refused.
        const bool ok = onMainSync([&] { value = isMainThread() ? 42 : -1; });
        result = ok ? value : -2;
        finished = true;
    });
    EXPECT_TRUE(pumpUntil([&] { return finished.load(); }));
    EXPECT_EQ(result.load(), 42);
}

TEST(MainThread, OnMainSyncFailsInsteadOfHangingWhenQuitting)
{
    SerialQueue queue("capture.channel.1");
    std::atomic<bool> started{false};
    std::atomic<int> outcome{0};
    queue.async([&] {
        started = true;
        // 1 means the call ran, 2 that it was refused, and 0 that onMainSync never returned.
        outcome = onMainSync([] {}) ? 1 : 2;
    });
    while (!started) {
        std::this_thread::yield();
    }
    QThread::msleep(20); // the worker now waits in onMainSync; the main thread does not serve it
    markMainThreadShuttingDown();
    ASSERT_TRUE(queue.drain(3000));
    EXPECT_EQ(outcome.load(), 2);
    EXPECT_FALSE(onMain([] {}));
    QCoreApplication::processEvents(); // the abandoned call is dropped, not run
    // Left set, this would make later tests' calls to the main thread fail, as onMain just did.
    clearMainThreadShuttingDownForTesting();
}

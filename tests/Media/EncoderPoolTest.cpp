// The shared encoding pool: every task runs once, callers on several threads at once all finish.
#include "Media/EncoderPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// Both tests hand EncoderPool::run a task count and a callable taking the index, then check what
// the calls left behind. The first shares one pool between competing caller threads; the second
// gives it no threads of its own.
TEST(EncoderPoolTest, EveryTaskOfEveryCallerRunsOnce)
{
    EncoderPool pool(3);
    constexpr int kCallers = 4;
    constexpr int kRounds = 200;
    constexpr int kTasks = 37;
    std::vector<std::thread> callers;
    std::atomic<int> wrong{0};
    for (int c = 0; c < kCallers; ++c) {
        callers.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round) {
                std::vector<std::atomic<int>> runs(kTasks);
                pool.run(kTasks, [&](int index) { runs[size_t(index)].fetch_add(1); });
                // Counting here needs run to return only after its last task, as runs dies with
                // the round.
                for (const auto& count : runs) {
                    wrong += count.load() != 1;
                }
            }
        });
    }
    for (std::thread& caller : callers) {
        caller.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

TEST(EncoderPoolTest, APoolWithoutThreadsRunsOnTheCaller)
{
    EncoderPool pool(0);
    int sum = 0;
    // sum is a plain int, so the tasks must not overlap; 0 + 1 + ... + 9 = 45.
    pool.run(10, [&](int index) { sum += index; });
    EXPECT_EQ(sum, 45);
}

#include "Platform/PixelBuffer.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <unistd.h>

TEST(PixelBuffer, RowsAreAlignedAndSized)
{
    PixelBufferPool pool(1920, 1080);
    PixelBufferRef buffer = pool.makeBuffer();
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->width(), 1920);
    EXPECT_EQ(buffer->height(), 1080);
    EXPECT_EQ(buffer->bytesPerRow(), 3840u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer->data()) % PixelBuffer::kRowAlignment, 0u);
    EXPECT_EQ(PixelBuffer::alignedBytesPerRow(1281), 2624u); // 2562 rounded up to 64
}

TEST(PixelBuffer, LastReferenceReturnsBufferToPoolWithoutCopy)
{
    PixelBufferPool pool(64, 4);
    PixelBufferRef first = pool.makeBuffer();
    uint8_t* bytes = first->data();
    PixelBufferRef shared = first; // a hand-on shares the bytes
    EXPECT_EQ(shared->data(), bytes);
    first.reset();
    EXPECT_EQ(pool.availableCount(), 0);
    shared.reset();
    EXPECT_EQ(pool.availableCount(), 1);
    EXPECT_EQ(pool.makeBuffer()->data(), bytes); // the same memory comes back
    EXPECT_EQ(pool.allocatedCount(), 1);
}

TEST(PixelBuffer, PoolGrowsOnDemandUpToItsLimit)
{
    PixelBufferPool pool(16, 2, 3);
    PixelBufferRef a = pool.makeBuffer(), b = pool.makeBuffer(), c = pool.makeBuffer();
    EXPECT_TRUE(a && b && c);
    EXPECT_FALSE(pool.makeBuffer()); // the caller drops and counts the frame
    b.reset();
    EXPECT_TRUE(pool.makeBuffer());
}

TEST(PixelBuffer, BufferOutlivesReplacedPool)
{
    PixelBufferRef survivor;
    {
        PixelBufferPool pool(32, 2);
        survivor = pool.makeBuffer();
        survivor->fill(16, 128, 128);
    }
    EXPECT_EQ(survivor->luma(3, 1), 16);
    survivor.reset(); // freed, not returned to the retired pool
}

TEST(PixelBuffer, ConcurrentHandOffKeepsCounts)
{
    PixelBufferPool pool(32, 2, 8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                PixelBufferRef ref = pool.makeBuffer();
                if (ref) {
                    PixelBufferRef copy = ref;
                    ref.reset();
                }
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(pool.availableCount(), pool.allocatedCount());
    EXPECT_LE(pool.allocatedCount(), 8);
}

TEST(PixelBuffer, IdleBuffersGoBackToTheSystemAfterABurst)
{
    constexpr int kWindow = 20;
    PixelBufferPool pool(64, 4, 64, kWindow);
    const size_t bufferBytes = size_t(sysconf(_SC_PAGESIZE)); // 512 bytes of pixels take one page
    {
        std::vector<PixelBufferRef> burst; // a writer catching up holds many frames at once
        for (int i = 0; i < 12; ++i) {
            burst.push_back(pool.makeBuffer());
        }
    }
    ASSERT_EQ(pool.allocatedCount(), 12);
    const size_t afterBurst = PixelBuffer::allocatedBytes();
    // Then frames come and go one by one, the last one held while the next arrives.
    PixelBufferRef previous;
    for (int frame = 0; frame < 3 * kWindow; ++frame) {
        PixelBufferRef current = pool.makeBuffer();
        ASSERT_TRUE(current);
        previous = std::move(current);
    }
    EXPECT_EQ(pool.allocatedCount(), 2 + PixelBufferPool::kSpareBuffers);
    EXPECT_EQ(pool.availableCount(), 1 + PixelBufferPool::kSpareBuffers);
    EXPECT_EQ(PixelBuffer::allocatedBytes(), afterBurst - 8 * bufferBytes);
    // The next burst grows the pool again.
    std::vector<PixelBufferRef> again;
    for (int i = 0; i < 12; ++i) {
        again.push_back(pool.makeBuffer());
        ASSERT_TRUE(again.back());
    }
    EXPECT_EQ(pool.allocatedCount(), 13);
}

TEST(PixelBuffer, BuffersNeededInEveryWindowAreKept)
{
    constexpr int kWindow = 20;
    PixelBufferPool pool(64, 4, 64, kWindow);
    for (int cycle = 0; cycle < 6; ++cycle) {
        {
            std::vector<PixelBufferRef> held; // eight at once, once a window
            for (int i = 0; i < 8; ++i) {
                held.push_back(pool.makeBuffer());
            }
        }
        for (int i = 0; i < kWindow - 8; ++i) {
            EXPECT_TRUE(pool.makeBuffer());
        }
    }
    EXPECT_EQ(pool.allocatedCount(), 8); // still all there between the bursts
}

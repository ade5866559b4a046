#include "Platform/PixelBuffer.h"

#include <gtest/gtest.h>

#include <thread>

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

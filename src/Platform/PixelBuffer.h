// Reference-counted 8-bit 4:2:2 UYVY ("2vuy") frames and the pools they come from and return to.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class PixelBuffer;
struct PixelBufferPoolState;

// A counted reference to a PixelBuffer; copying it shares the same bytes (never copies pixels).
// When the last reference drops, the buffer goes back to its pool (or is freed if the pool is gone).
class PixelBufferRef {
public:
    PixelBufferRef() = default;
    PixelBufferRef(const PixelBufferRef& other);
    PixelBufferRef(PixelBufferRef&& other) noexcept : m_buffer(std::exchange(other.m_buffer, nullptr)) {}
    PixelBufferRef& operator=(PixelBufferRef other) noexcept
    {
        std::swap(m_buffer, other.m_buffer);
        return *this;
    }
    ~PixelBufferRef() { reset(); }

    void reset();
    PixelBuffer* get() const { return m_buffer; }
    PixelBuffer* operator->() const { return m_buffer; }
    PixelBuffer& operator*() const { return *m_buffer; }
    explicit operator bool() const { return m_buffer != nullptr; }
    friend bool operator==(const PixelBufferRef& a, const PixelBufferRef& b) { return a.m_buffer == b.m_buffer; }

    // A buffer of its own, outside any pool (tests, still pictures).
    static PixelBufferRef makeStandalone(int width, int height);

private:
    friend class PixelBufferPool;
    explicit PixelBufferRef(PixelBuffer* adopted) : m_buffer(adopted) {}
    PixelBuffer* m_buffer = nullptr;
};

class PixelBuffer {
public:
    static constexpr int kBytesPerPixel = 2;    // U Y V Y covers two pixels in four bytes
    static constexpr size_t kRowAlignment = 64; // every row starts on a cache line, for SIMD

    int width() const { return m_width; }
    int height() const { return m_height; }
    size_t bytesPerRow() const { return m_bytesPerRow; }
    size_t byteCount() const { return m_bytesPerRow * size_t(m_height); }
    uint8_t* data() { return m_data; }
    const uint8_t* data() const { return m_data; }
    uint8_t* row(int y) { return m_data + m_bytesPerRow * size_t(y); }
    const uint8_t* row(int y) const { return m_data + m_bytesPerRow * size_t(y); }

    // Luma of pixel (x, y): the Y byte of its UYVY pair.
    uint8_t luma(int x, int y) const { return row(y)[size_t(x) * 2 + 1]; }

    // Fills the whole picture with one colour (Y, Cb, Cr), including row padding.
    void fill(uint8_t y, uint8_t cb, uint8_t cr);

    static size_t alignedBytesPerRow(int width);

    // Bytes of every pixel buffer alive in the process, pooled or standalone, in use or idle. Any thread.
    static size_t allocatedBytes();

private:
    friend class PixelBufferRef;
    friend class PixelBufferPool;
    PixelBuffer(int width, int height, std::shared_ptr<PixelBufferPoolState> pool);
    ~PixelBuffer();

    int m_width;
    int m_height;
    size_t m_bytesPerRow;
    uint8_t* m_data = nullptr;
    size_t m_mappedBytes = 0; // the mapping that holds m_data
    std::atomic<int> m_refs{1};
    std::shared_ptr<PixelBufferPoolState> m_pool; // empty for a standalone buffer
};

// Hands out UYVY buffers of one size; grows on demand up to a limit, then refuses (the caller drops
// and counts the frame). A format change replaces the pool: buffers still out free themselves.
// A burst (a writer catching up, a take's first second) grows the pool; buffers that then stay idle go
// back to the system: after every trimWindow buffers handed out, as many idle buffers as were never needed
// in that window, less a spare few, are freed, one with each of the next hand-outs.
class PixelBufferPool {
public:
    static constexpr int kDefaultMaxBuffers = 64;
    static constexpr int kDefaultTrimWindow = 300; // hand-outs: 10 s of frames at 29.97, 5 s at 59.94
    static constexpr int kSpareBuffers = 2;        // idle buffers kept beyond a window's need

    PixelBufferPool(int width, int height, int maxBuffers = kDefaultMaxBuffers, int trimWindow = kDefaultTrimWindow);
    ~PixelBufferPool();
    PixelBufferPool(const PixelBufferPool&) = delete;
    PixelBufferPool& operator=(const PixelBufferPool&) = delete;

    // A free buffer (contents undefined), or an empty reference when maxBuffers are all out.
    // Any thread; locks only to pop a pointer.
    PixelBufferRef makeBuffer();

    int width() const { return m_width; }
    int height() const { return m_height; }
    size_t bytesPerRow() const { return PixelBuffer::alignedBytesPerRow(m_width); }
    int maxBuffers() const { return m_maxBuffers; }
    int allocatedCount() const;
    int availableCount() const;

private:
    int m_width;
    int m_height;
    int m_maxBuffers;
    int m_trimWindow;
    std::shared_ptr<PixelBufferPoolState> m_state;
};

// Shared between a pool and its buffers so that a buffer outliving its pool can still find a home.
struct PixelBufferPoolState {
    std::mutex mutex;
    std::vector<PixelBuffer*> free; // called locked
    int allocated = 0;              // called locked
    bool retired = false;           // the pool is gone: returning buffers free themselves
    int windowHandOuts = 0;         // called locked: buffers handed out in the current trim window
    int fewestIdle = 0;             // called locked: the fewest idle buffers seen in the current window
    int surplus = 0;                // called locked: idle buffers still to free from the last window
};

// Pooled, reference-counted UYVY frames.
#include "Platform/PixelBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

namespace {
// Counts whole mappings, page rounding included; relaxed ordering is enough because no other data
// is read on the strength of this number.
std::atomic<size_t> gAllocatedBytes{0};
}

size_t PixelBuffer::alignedBytesPerRow(int width)
{
    // Rounds up to a multiple of 64: width 720 gives 1440 raw bytes and 1472 per row, while 1920
    // gives 3840, already a multiple.
    const size_t raw = size_t(width) * kBytesPerPixel;
    return (raw + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
}

PixelBuffer::PixelBuffer(int width, int height, std::shared_ptr<PixelBufferPoolState> pool)
    : m_width(width), m_height(height), m_bytesPerRow(alignedBytesPerRow(width)), m_pool(std::move(pool))
{
    // A mapping of its own (page-aligned, so every row is too): a buffer the pool frees gives its pages
    // back to the system at once, where the allocator's heap would keep them.
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    // The lower bound keeps the length above zero, which mmap would reject.
    m_mappedBytes = (std::max<size_t>(byteCount(), kRowAlignment) + page - 1) / page * page;
    void* data = mmap(nullptr, m_mappedBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) {
        // The destructor doesn't run after a throw here, so the byte counter must still be
        // untouched.
        throw std::bad_alloc();
    }
    m_data = static_cast<uint8_t*>(data);
    gAllocatedBytes.fetch_add(m_mappedBytes, std::memory_order_relaxed);
}

PixelBuffer::~PixelBuffer()
{
    munmap(m_data, m_mappedBytes);
    gAllocatedBytes.fetch_sub(m_mappedBytes, std::memory_order_relaxed);
}

size_t PixelBuffer::allocatedBytes() { return gAllocatedBytes.load(std::memory_order_relaxed); }

void PixelBuffer::fill(uint8_t y, uint8_t cb, uint8_t cr)
{
    for (int r = 0; r < m_height; ++r) {
        uint8_t* p = row(r);
        // Rows are a multiple of 64 bytes, so these four-byte groups end exactly at the row's end.
        for (size_t i = 0; i + 3 < m_bytesPerRow; i += 4) {
            p[i] = cb;
            p[i + 1] = y;
            p[i + 2] = cr;
            p[i + 3] = y;
        }
    }
}

PixelBufferRef::PixelBufferRef(const PixelBufferRef& other) : m_buffer(other.m_buffer)
{
    if (m_buffer) {
        // Relaxed is enough: the reference being copied already keeps the buffer alive.
        m_buffer->m_refs.fetch_add(1, std::memory_order_relaxed);
    }
}

void PixelBufferRef::reset()
{
    PixelBuffer* buffer = std::exchange(m_buffer, nullptr);
    // fetch_sub returns the count before the drop, so 1 means this was the last holder; acq_rel
    // makes the other holders' writes visible before reuse or deletion.
    if (!buffer || buffer->m_refs.fetch_sub(1, std::memory_order_acq_rel) != 1) {
        return;
    }
    // Last reference: back to the pool when it still takes buffers, else freed.
    if (auto pool = buffer->m_pool) {
        // The local copy of the pool state keeps the mutex alive through the unlock, even if the
        // pool's destructor deletes the returned buffer meanwhile.
        std::unique_lock lock(pool->mutex);
        if (!pool->retired) {
            // An idle buffer keeps a count of 1, which the adopting constructor in makeBuffer
            // takes over without incrementing.
            buffer->m_refs.store(1, std::memory_order_relaxed);
            pool->free.push_back(buffer);
            return;
        }
        --pool->allocated;
    }
    delete buffer;
}

PixelBufferRef PixelBufferRef::makeStandalone(int width, int height)
{
    return PixelBufferRef(new PixelBuffer(width, height, nullptr));
}

PixelBufferPool::PixelBufferPool(int width, int height, int maxBuffers, int trimWindow)
    : m_width(width), m_height(height), m_maxBuffers(maxBuffers), m_trimWindow(std::max(1, trimWindow)),
      m_state(std::make_shared<PixelBufferPoolState>())
{
}

PixelBufferPool::~PixelBufferPool()
{
    std::vector<PixelBuffer*> idle;
    {
        std::lock_guard lock(m_state->mutex);
        // Set under the same lock as the swap, so a returning buffer is either in the list taken
        // here or sees the flag and frees itself.
        m_state->retired = true;
        idle.swap(m_state->free);
        m_state->allocated -= int(idle.size());
    }
    for (PixelBuffer* buffer : idle) {
        delete buffer;
    }
}

PixelBufferRef PixelBufferPool::makeBuffer()
{
    PixelBuffer* idle = nullptr; // freed outside the lock
    PixelBuffer* buffer = nullptr;
    bool reserved = false;
    {
        std::lock_guard lock(m_state->mutex);
        PixelBufferPoolState& state = *m_state;
        std::vector<PixelBuffer*>& free = state.free;
        if (state.surplus > 0) {
            --state.surplus;
            // Checked again because the surplus was worked out at the window's end and the list
            // may have shrunk since.
            if (int(free.size()) > kSpareBuffers) {
                idle = free.front(); // the longest idle: the list is used from its back
                free.erase(free.begin());
                --state.allocated;
            }
        }
        if (!free.empty()) {
            buffer = free.back();
            free.pop_back();
        } else if (state.allocated < m_maxBuffers) {
            ++state.allocated; // the slot is reserved here; allocated below, outside the lock
            // Reserving under the lock keeps concurrent callers within m_maxBuffers.
            reserved = true;
        }
        state.fewestIdle = std::min(state.fewestIdle, int(free.size()));
        if (++state.windowHandOuts >= m_trimWindow) {
            // If idle buffers never fell below 7, the surplus is 5, freed over the next five
            // hand-outs.
            state.surplus = std::max(0, state.fewestIdle - kSpareBuffers);
            state.windowHandOuts = 0;
            state.fewestIdle = int(free.size());
        }
    }
    delete idle;
    if (buffer) {
        return PixelBufferRef(buffer);
    }
    if (!reserved) {
        return {};
    }
    try {
        return PixelBufferRef(new PixelBuffer(m_width, m_height, m_state));
    } catch (const std::bad_alloc&) {
        std::lock_guard lock(m_state->mutex);
        // Gives the reserved slot back; otherwise each failure would lower the pool's limit for
        // good.
        --m_state->allocated;
        return {};
    }
}

int PixelBufferPool::allocatedCount() const
{
    std::lock_guard lock(m_state->mutex);
    // Covers idle buffers, those in use and slots reserved for a buffer still being made.
    return m_state->allocated;
}

int PixelBufferPool::availableCount() const
{
    std::lock_guard lock(m_state->mutex);
    // Zero doesn't mean makeBuffer will refuse: it can still allocate below the limit.
    return int(m_state->free.size());
}

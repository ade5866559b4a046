// Pooled, reference-counted UYVY frames.
#include "Platform/PixelBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

size_t PixelBuffer::alignedBytesPerRow(int width)
{
    const size_t raw = size_t(width) * kBytesPerPixel;
    return (raw + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
}

PixelBuffer::PixelBuffer(int width, int height, std::shared_ptr<PixelBufferPoolState> pool)
    : m_width(width), m_height(height), m_bytesPerRow(alignedBytesPerRow(width)), m_pool(std::move(pool))
{
    const size_t bytes = std::max<size_t>(byteCount(), kRowAlignment);
    m_data = static_cast<uint8_t*>(std::aligned_alloc(kRowAlignment, bytes));
    if (!m_data) {
        throw std::bad_alloc();
    }
}

PixelBuffer::~PixelBuffer() { std::free(m_data); }

void PixelBuffer::fill(uint8_t y, uint8_t cb, uint8_t cr)
{
    for (int r = 0; r < m_height; ++r) {
        uint8_t* p = row(r);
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
        m_buffer->m_refs.fetch_add(1, std::memory_order_relaxed);
    }
}

void PixelBufferRef::reset()
{
    PixelBuffer* buffer = std::exchange(m_buffer, nullptr);
    if (!buffer || buffer->m_refs.fetch_sub(1, std::memory_order_acq_rel) != 1) {
        return;
    }
    // Last reference: back to the pool when it still takes buffers, else freed.
    if (auto pool = buffer->m_pool) {
        std::unique_lock lock(pool->mutex);
        if (!pool->retired) {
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

PixelBufferPool::PixelBufferPool(int width, int height, int maxBuffers)
    : m_width(width), m_height(height), m_maxBuffers(maxBuffers),
      m_state(std::make_shared<PixelBufferPoolState>())
{
}

PixelBufferPool::~PixelBufferPool()
{
    std::vector<PixelBuffer*> idle;
    {
        std::lock_guard lock(m_state->mutex);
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
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->free.empty()) {
            PixelBuffer* buffer = m_state->free.back();
            m_state->free.pop_back();
            return PixelBufferRef(buffer);
        }
        if (m_state->allocated >= m_maxBuffers) {
            return {};
        }
        ++m_state->allocated;
    }
    // Allocate outside the lock; the slot was reserved above.
    try {
        return PixelBufferRef(new PixelBuffer(m_width, m_height, m_state));
    } catch (const std::bad_alloc&) {
        std::lock_guard lock(m_state->mutex);
        --m_state->allocated;
        return {};
    }
}

int PixelBufferPool::allocatedCount() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->allocated;
}

int PixelBufferPool::availableCount() const
{
    std::lock_guard lock(m_state->mutex);
    return int(m_state->free.size());
}

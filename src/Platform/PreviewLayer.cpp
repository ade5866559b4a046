// Newest-frame slot and display layer of the live preview.
#include "Platform/PreviewLayer.h"

bool FrameSlot::put(PixelBufferRef frame, int64_t capturedAtNs)
{
    bool mustPost = false;
    {
        std::lock_guard lock(m_mutex);
        std::swap(m_frame, frame);
        m_capturedAtNs = capturedAtNs;
        mustPost = !m_hopPending;
        m_hopPending = true;
    }
    // frame now holds the replaced frame; it goes back to its pool here, outside the lock.
    return mustPost;
}

PixelBufferRef FrameSlot::take(int64_t* capturedAtNs)
{
    PixelBufferRef frame;
    std::lock_guard lock(m_mutex);
    std::swap(m_frame, frame);
    if (capturedAtNs) {
        *capturedAtNs = m_capturedAtNs;
    }
    m_hopPending = false;
    return frame;
}

void PreviewLayer::enqueue(const PreviewFrameRef& frame)
{
    m_frame = frame;
    ++m_framesReceived;
    emit frameChanged();
}

void PreviewLayer::flush()
{
    m_frame.reset();
    emit frameChanged();
}

void PreviewLayer::setDisplaySize(QSize size)
{
    if (size.isEmpty()) {
        size = QSize();
    }
    if (size == m_displaySize) {
        return;
    }
    m_displaySize = size;
    emit displaySizeChanged();
}

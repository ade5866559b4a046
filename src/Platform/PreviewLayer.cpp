// Newest-frame slot and display layer of the live preview.
#include "Platform/PreviewLayer.h"

#include "Platform/ImageConversion.h"

const QImage& PreviewFrame::image()
{
    if (!m_converted) {
        m_converted = true;
        if (m_buffer) {
            m_image = uyvyToImage(*m_buffer);
        }
    }
    return m_image;
}

bool FrameSlot::put(PixelBufferRef frame)
{
    bool mustPost = false;
    {
        std::lock_guard lock(m_mutex);
        std::swap(m_frame, frame);
        mustPost = !m_hopPending;
        m_hopPending = true;
    }
    // frame now holds the replaced frame; it goes back to its pool here, outside the lock.
    return mustPost;
}

PixelBufferRef FrameSlot::take()
{
    PixelBufferRef frame;
    std::lock_guard lock(m_mutex);
    std::swap(m_frame, frame);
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

QImage PreviewLayer::image() const { return m_frame ? m_frame->image() : QImage(); }

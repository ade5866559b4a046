// The display layer of a live preview: newest-frame slots between the capture thread, the conversion
// worker and the main thread, and a layer on the main thread that a view paints.
#pragma once

#include "Platform/PixelBuffer.h"

#include <QImage>
#include <QObject>
#include <QSize>

#include <cstdint>
#include <memory>
#include <mutex>

// One frame on its way to the views: the card's frame and its picture, converted once off the main thread
// at the size it is shown, shared by every layer that shows it. Immutable once made.
class PreviewFrame {
public:
    PreviewFrame(PixelBufferRef buffer, QImage image, int64_t capturedAtNs)
        : m_buffer(std::move(buffer)), m_image(std::move(image)), m_capturedAtNs(capturedAtNs)
    {
    }

    const PixelBufferRef& buffer() const { return m_buffer; }
    // The picture, ready to draw; null when no layer had a size to show it at.
    const QImage& image() const { return m_image; }
    // When the card handed the frame to the preview (steady clock, nanoseconds).
    int64_t capturedAtNs() const { return m_capturedAtNs; }

private:
    PixelBufferRef m_buffer;
    QImage m_image;
    int64_t m_capturedAtNs;
};

using PreviewFrameRef = std::shared_ptr<PreviewFrame>;

// Holds only the newest frame between a producer thread and a consumer, with at most one hop to the
// consumer pending: a busy consumer finds one frame waiting, never a queue of them.
class FrameSlot {
public:
    // Any thread. Replaces a frame that was not yet taken. True when the caller must post the hop that
    // takes it (no hop is pending); false when a pending hop will take this frame instead.
    bool put(PixelBufferRef frame, int64_t capturedAtNs = 0);
    // The hop, on the consumer's thread: the waiting frame (empty when there is none), clearing the
    // pending mark; *capturedAtNs receives the frame's stamp when given.
    PixelBufferRef take(int64_t* capturedAtNs = nullptr);

private:
    std::mutex m_mutex;
    PixelBufferRef m_frame;    // called locked
    int64_t m_capturedAtNs = 0; // called locked
    bool m_hopPending = false; // called locked
};

// One view's display layer. Main thread only.
class PreviewLayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Shows frame from now on (replacing the previous one) and emits frameChanged.
    void enqueue(const PreviewFrameRef& frame);
    // Forgets the frame shown.
    void flush();

    PreviewFrameRef frame() const { return m_frame; }
    // The frame shown as an image (null without a frame or a size).
    QImage image() const { return m_frame ? m_frame->image() : QImage(); }
    // Frames received since the layer was made.
    qint64 framesReceived() const { return m_framesReceived; }

    // The size, in device pixels, at which the view shows the picture now (the whole view: the picture is
    // fitted inside it); empty while the view is hidden. The sink converts its frames for the largest.
    QSize displaySize() const { return m_displaySize; }
    void setDisplaySize(QSize size);

signals:
    void frameChanged();
    void displaySizeChanged();

private:
    PreviewFrameRef m_frame;     // main thread
    qint64 m_framesReceived = 0; // main thread
    QSize m_displaySize;         // main thread
};

using PreviewLayerRef = std::shared_ptr<PreviewLayer>;

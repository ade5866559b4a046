// The display layer of a live preview: a newest-frame slot filled from a capture thread, and a layer on
// the main thread that a view paints, converting a frame to an image only when it is shown.
#pragma once

#include "Platform/PixelBuffer.h"

#include <QImage>
#include <QObject>

#include <memory>
#include <mutex>

// One frame on its way to the views. Shared by every layer that shows it, so a frame shown in several
// views is converted once. Main thread only once it is handed to the layers.
class PreviewFrame {
public:
    explicit PreviewFrame(PixelBufferRef buffer) : m_buffer(std::move(buffer)) {}

    const PixelBufferRef& buffer() const { return m_buffer; }
    // The frame as an RGB image, converted on the first call (BT.709) and kept; main thread.
    const QImage& image();
    bool isConverted() const { return m_converted; }

private:
    PixelBufferRef m_buffer;
    QImage m_image;
    bool m_converted = false;
};

using PreviewFrameRef = std::shared_ptr<PreviewFrame>;

// Holds only the newest frame between a producer thread and the main thread, with at most one hop to
// the main thread pending: a busy main thread finds one frame waiting, never a queue of them.
class FrameSlot {
public:
    // Any thread. Replaces a frame that was not yet taken. True when the caller must post the hop that
    // takes it (no hop is pending); false when a pending hop will take this frame instead.
    bool put(PixelBufferRef frame);
    // The hop, on the main thread: the waiting frame (empty when there is none), clearing the pending mark.
    PixelBufferRef take();

private:
    std::mutex m_mutex;
    PixelBufferRef m_frame;    // called locked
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
    // The frame shown as an image (null without a frame); converted once per frame, shared by all layers.
    QImage image() const;
    // Frames received since the layer was made.
    qint64 framesReceived() const { return m_framesReceived; }

signals:
    void frameChanged();

private:
    PreviewFrameRef m_frame;     // main thread
    qint64 m_framesReceived = 0; // main thread
};

using PreviewLayerRef = std::shared_ptr<PreviewLayer>;

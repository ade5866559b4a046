// Delivers a channel's live frames from the card's capture thread to the display layers of its tiles.
#pragma once

#include "Platform/PixelBuffer.h"
#include "Platform/PreviewLayer.h"

#include <QList>
#include <QObject>

#include <cstdint>

// Shows every second frame on every layer made by makeLayer() and not yet removed. Belongs to the main
// thread, except enqueue, which the capture thread calls.
class PreviewSink : public QObject {
    Q_OBJECT
public:
    static constexpr int frameSkip = 2; // one frame in this many is shown

    explicit PreviewSink(QObject* parent = nullptr);

    // Capture thread, for every frame; returns at once. The frame is not copied: the layers share it.
    // Only the newest shown frame waits for the main thread; an older one not yet shown is replaced.
    void enqueue(const PixelBufferRef& frame);

    // Main thread: a new layer that receives the next shown frame; the sink holds it until removeLayer.
    PreviewLayerRef makeLayer();
    // Main thread: forgets every entry that is this very layer; it receives nothing from then on, not
    // even a frame already on its way. A layer that is not held changes nothing.
    void removeLayer(const PreviewLayerRef& layer);

    const QList<PreviewLayerRef>& layers() const { return m_layers; }

private:
    void deliver(); // main thread: the hop

    int64_t m_counter = 0;             // capture thread only: frames offered so far
    FrameSlot m_slot;                  // capture thread → main thread
    QList<PreviewLayerRef> m_layers;   // main thread
};

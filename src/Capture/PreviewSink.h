// Delivers a channel's live frames from the card's capture thread to the display layers of its tiles.
#pragma once

#include "Platform/PixelBuffer.h"
#include "Platform/PreviewLayer.h"

#include <QList>
#include <QObject>
#include <QSize>

#include <cstdint>
#include <memory>

class SerialQueue;
struct PreviewPipe;

// Shows every second frame on every layer made by makeLayer() and not yet removed. Belongs to the main
// thread, except enqueue, which the capture thread calls. A shown frame is converted to a picture once, on
// the sink's own worker thread ("preview"), at the largest size a layer shows it at; the main thread
// only hands the ready picture to the layers.
class PreviewSink : public QObject {
    Q_OBJECT
public:
    static constexpr int frameSkip = 2; // one frame in this many is shown

    explicit PreviewSink(QObject* parent = nullptr);
    // Frames still being converted are dropped; never waits for the worker.
    ~PreviewSink() override;

    // Capture thread, for every frame; returns at once. The frame is not copied: the layers share it.
    // Only the newest shown frame waits for the worker, and only the newest picture for the main thread.
    // While no layer exists frames are only counted.
    void enqueue(const PixelBufferRef& frame);

    // Main thread: a new layer that receives the next shown frame; the sink holds it until removeLayer.
    PreviewLayerRef makeLayer();
    // Main thread: forgets every entry that is this very layer; it receives nothing from then on, not
    // even a frame already on its way. A layer that is not held changes nothing.
    void removeLayer(const PreviewLayerRef& layer);

    const QList<PreviewLayerRef>& layers() const { return m_layers; }
    // The box, in device pixels, that shown frames are converted for: the largest display size among the
    // layers; empty when none shows the picture (frames are then handed on without a picture).
    QSize conversionBox() const;

private:
    void deliver(); // main thread: the hop
    void updateConversionBox(); // main thread

    int64_t m_counter = 0;                 // capture thread only: frames offered so far
    std::shared_ptr<PreviewPipe> m_pipe;   // shared with the worker's blocks
    std::unique_ptr<SerialQueue> m_worker; // converts shown frames
    QList<PreviewLayerRef> m_layers;       // main thread
};

// Live preview delivery: every second frame, newest first, one hop to the main thread at a time.
#include "Capture/PreviewSink.h"

#include "Platform/MainThread.h"

PreviewSink::PreviewSink(QObject* parent) : QObject(parent) {}

void PreviewSink::enqueue(const PixelBufferRef& frame)
{
    ++m_counter;
    if (m_counter % frameSkip != 0 || !frame) {
        return;
    }
    if (m_slot.put(frame)) {
        // The hop holds the sink weakly: a sink that is gone by then shows nothing.
        onMain([this] { deliver(); }, this);
    }
}

PreviewLayerRef PreviewSink::makeLayer()
{
    auto layer = std::make_shared<PreviewLayer>();
    m_layers.append(layer);
    return layer;
}

void PreviewSink::removeLayer(const PreviewLayerRef& layer)
{
    m_layers.removeAll(layer);
}

void PreviewSink::deliver()
{
    PixelBufferRef buffer = m_slot.take();
    if (!buffer || m_layers.isEmpty()) {
        return;
    }
    const auto frame = std::make_shared<PreviewFrame>(std::move(buffer));
    // A copy of the list: a layer's view may remove its layer while it is told of the frame.
    const QList<PreviewLayerRef> layers = m_layers;
    for (const PreviewLayerRef& layer : layers) {
        if (m_layers.contains(layer)) {
            layer->enqueue(frame);
        }
    }
}

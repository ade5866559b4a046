// Live preview delivery: every second frame, newest first, converted once off the main thread, one hop to
// the main thread at a time.
#include "Capture/PreviewSink.h"

#include "Platform/MainThread.h"
#include "Platform/PreviewScaler.h"
#include "Platform/SerialQueue.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

namespace {

constexpr int kWorkerNice = 10;

} // namespace

// The state the capture thread, the worker and the main thread share. The sink may go away while a block
// of the worker still runs: the block then finds owner cleared and hands nothing on.
struct PreviewPipe {
    FrameSlot incoming;             // capture thread → worker
    std::atomic<int> layerCount{0}; // written on the main thread: no layer, no work for a frame

    std::mutex mutex;
    PreviewSink* owner = nullptr; // called locked; cleared by the sink's destructor
    QSize box;                    // called locked; written on the main thread
    PreviewFrameRef ready;        // called locked: the newest converted frame not yet handed out
    bool hopPending = false;      // called locked

    PreviewScaler scaler; // worker only

    // Worker: converts the newest waiting frame and posts the hop to the main thread unless one is pending.
    void convert(const std::function<void()>& hop)
    {
        int64_t capturedAtNs = 0;
        PixelBufferRef buffer = incoming.take(&capturedAtNs);
        QSize target;
        {
            std::lock_guard lock(mutex);
            if (!owner || !buffer) {
                return;
            }
            target = box;
        }
        QImage image = target.isEmpty() ? QImage() : scaler.convert(*buffer, target);
        auto frame = std::make_shared<PreviewFrame>(std::move(buffer), std::move(image), capturedAtNs);
        PreviewFrameRef replaced;
        std::lock_guard lock(mutex);
        if (!owner) {
            return;
        }
        replaced = std::exchange(ready, std::move(frame));
        if (!hopPending) {
            // Posted while the owner is known to live (its destructor takes this lock first); a sink
            // destroyed before the hop runs takes the posted call with it.
            hopPending = onMain(hop, owner);
        }
    }

    PreviewFrameRef takeReady()
    {
        std::lock_guard lock(mutex);
        hopPending = false;
        return std::exchange(ready, nullptr);
    }
};

PreviewSink::PreviewSink(QObject* parent)
    : QObject(parent), m_pipe(std::make_shared<PreviewPipe>()),
      m_worker(std::make_unique<SerialQueue>(QStringLiteral("preview"), QStringLiteral("preview")))
{
    m_pipe->owner = this;
    // The picture yields to the recording: under load the encoders get the cores first, and the preview
    // shows fewer frames rather than a take losing any.
    m_worker->async([] { setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), kWorkerNice); });
}

PreviewSink::~PreviewSink()
{
    {
        std::lock_guard lock(m_pipe->mutex);
        m_pipe->owner = nullptr;
        m_pipe->ready.reset();
    }
    m_worker->shutdown(SerialQueue::Pending::Drop);
}

void PreviewSink::enqueue(const PixelBufferRef& frame)
{
    ++m_counter;
    if (m_counter % frameSkip != 0 || !frame || m_pipe->layerCount.load(std::memory_order_relaxed) == 0) {
        return;
    }
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    if (m_pipe->incoming.put(frame, now)) {
        // The block holds the pipe, not the sink: a sink that is gone by then shows nothing.
        m_worker->async([pipe = m_pipe, this] { pipe->convert([this] { deliver(); }); });
    }
}

PreviewLayerRef PreviewSink::makeLayer()
{
    auto layer = std::make_shared<PreviewLayer>();
    connect(layer.get(), &PreviewLayer::displaySizeChanged, this, &PreviewSink::updateConversionBox);
    m_layers.append(layer);
    m_pipe->layerCount = int(m_layers.size());
    updateConversionBox();
    return layer;
}

void PreviewSink::removeLayer(const PreviewLayerRef& layer)
{
    if (m_layers.removeAll(layer) > 0) {
        m_pipe->layerCount = int(m_layers.size());
        disconnect(layer.get(), nullptr, this, nullptr);
        updateConversionBox();
    }
}

QSize PreviewSink::conversionBox() const
{
    std::lock_guard lock(m_pipe->mutex);
    return m_pipe->box;
}

void PreviewSink::updateConversionBox()
{
    QSize box;
    for (const PreviewLayerRef& layer : m_layers) {
        box = box.expandedTo(layer->displaySize());
    }
    std::lock_guard lock(m_pipe->mutex);
    m_pipe->box = box.isEmpty() ? QSize() : box;
}

void PreviewSink::deliver()
{
    const PreviewFrameRef frame = m_pipe->takeReady();
    if (!frame || m_layers.isEmpty()) {
        return;
    }
    // A copy of the list: a layer's view may remove its layer while it is told of the frame.
    const QList<PreviewLayerRef> layers = m_layers;
    for (const PreviewLayerRef& layer : layers) {
        if (m_layers.contains(layer)) {
            layer->enqueue(frame);
        }
    }
}

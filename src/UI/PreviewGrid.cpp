// The plain grid of live pictures.
#include "UI/PreviewGrid.h"

#include "App/CaptureSession.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QCoreApplication>
#include <QThreadPool>

#include <algorithm>
#include <vector>

namespace {

// Shows the session's visible channels as scaled live pictures, with one Cell per channel in
// m_cells, drawn in the order of m_order. Session changes lead to rebuild(), which adds and drops
// cells and lays them out. A new frame goes from the layer through frameArrived() and
// startConversion() to a pool thread, and its image returns by a queued call to conversionDone(),
// which repaints that cell. The pool work gets the buffer and the size, not the cell, so cells
// change on the widget's thread.
const QColor kRecordRed(255, 59, 48);
constexpr int kLabelPixels = 12;

// Keeps the session's display order and drops ids that have no channel or are not visible.
// rebuild() relies on the first check: it uses the channel without testing it.
QList<QUuid> channelsToShow(const CaptureSession& session)
{
    QList<QUuid> order;
    for (const QUuid& id : session.displayOrder()) {
        if (session.channel(id) && session.visibleChannelIDs().contains(id))
            order << id;
    }
    // A focused channel that is not among the visible ones is ignored, and the whole grid stays.
    if (const auto focused = session.focusedChannelID(); focused && order.contains(*focused))
        return {*focused};
    return order;
}

// The threads that scale pictures for the grid: two, whatever else the process runs on Qt's global pool.
QThreadPool& previewPool()
{
    static QThreadPool* pool = [] {
        // Its parent is the application object, which deletes it; the pool's destructor waits for
        // running work.
        auto* p = new QThreadPool(qApp);
        p->setMaxThreadCount(2);
        return p;
    }();
    return *pool;
}

uint8_t clampByte(int value)
{
    return uint8_t(std::clamp(value, 0, 255));
}

} // namespace

PreviewGrid::PreviewGrid(CaptureSession& session, QWidget* parent) : QWidget(parent), m_session(session)
{
    // Qt does not clear an opaque widget first, so paintEvent() has to fill the whole dirty area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    for (auto signal : {&CaptureSession::channelsChanged, &CaptureSession::displayOrderChanged,
                        &CaptureSession::visibleChannelIDsChanged, &CaptureSession::focusedChannelIDChanged})
        connect(&session, signal, this, &PreviewGrid::rebuild);
    connect(&session, &CaptureSession::diagnosticsChanged, this, qOverload<>(&QWidget::update));
    rebuild();
}

PreviewGrid::~PreviewGrid()
{
    // Gives back the layers that rebuild() made and did not yet remove; a channel that is already
    // gone is skipped.
    for (auto it = m_cells.begin(); it != m_cells.end(); ++it) {
        if (auto channel = it.value()->channel.lock())
            channel->preview().removeLayer(it.value()->layer);
    }
}

QList<QRect> PreviewGrid::cellRects(int count, const QRect& area, int gap)
{
    QList<QRect> rects;
    if (count <= 0)
        return rects;
    const int columns = count == 1 ? 1 : 2;
    const int rows = count <= 2 ? 1 : 2;
    // The gaps come off before dividing; a remainder stays uncovered at the right and bottom.
    // Three pictures in 1280×720 with a gap of 2 get cells of 639×359, and the third starts at (0,
    // 361).
    const int width = (area.width() - gap * (columns - 1)) / columns;
    const int height = (area.height() - gap * (rows - 1)) / rows;
    for (int i = 0; i < count; ++i) {
        const int column = i % columns;
        const int row = i / columns;
        rects << QRect(area.x() + column * (width + gap), area.y() + row * (height + gap), width, height);
    }
    return rects;
}

QRect PreviewGrid::fitted(const QSize& size, const QRect& cell)
{
    if (size.isEmpty() || cell.isEmpty())
        return cell;
    // 1920×1080 in a cell of 800×600 becomes 800×450, placed 75 below the cell's top.
    const QSize scaled = size.scaled(cell.size(), Qt::KeepAspectRatio);
    return QRect(cell.x() + (cell.width() - scaled.width()) / 2, cell.y() + (cell.height() - scaled.height()) / 2,
                 scaled.width(), scaled.height());
}

QImage PreviewGrid::scaledImage(const PixelBuffer& frame, const QSize& size)
{
    // Never enlarges: a frame smaller than the cell keeps its size, and paintEvent() stretches it
    // when drawing. An empty cell ends in a null image here.
    const int width = std::min(size.width(), frame.width());
    const int height = std::min(size.height(), frame.height());
    if (width <= 0 || height <= 0)
        return {};
    QImage image(width, height, QImage::Format_RGB32);
    // Where each column samples the source: the byte of its pair and whether it is the pair's second pixel.
    std::vector<int> pairOffset(static_cast<size_t>(width)), lumaOffset(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) {
        // From 1920 to 640 wide, column 5 reads source pixel 15: pair 7 starts at byte 28, and the
        // odd pixel's luma is byte 31.
        const int sx = int(int64_t(x) * frame.width() / width);
        pairOffset[size_t(x)] = (sx / 2) * 4; // U Y0 V Y1
        lumaOffset[size_t(x)] = (sx & 1) ? 3 : 1;
    }
    // BT.709, video range, in 1/1024 steps.
    constexpr int kY = 1192, kRV = 1836, kGU = 218, kGV = 546, kBU = 2163;
    for (int y = 0; y < height; ++y) {
        const uint8_t* source = frame.row(int(int64_t(y) * frame.height() / height));
        auto* target = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const uint8_t* pair = source + pairOffset[size_t(x)];
            const int u = pair[0] - 128;
            const int v = pair[2] - 128;
            // Luma 235 with neutral chroma gives (219 × 1192 + 512) >> 10 = 255, where the 512
            // rounds to nearest. Luma 236 already gives 256, and below 16 the result is negative,
            // hence the clamping.
            const int luma = (pair[lumaOffset[size_t(x)]] - 16) * kY;
            target[x] = qRgb(clampByte((luma + kRV * v + 512) >> 10), clampByte((luma - kGU * u - kGV * v + 512) >> 10),
                             clampByte((luma + kBU * u + 512) >> 10));
        }
    }
    return image;
}

void PreviewGrid::rebuild()
{
    const QList<QUuid> order = channelsToShow(m_session);
    // Cells of channels no longer shown give their layer back.
    for (auto it = m_cells.begin(); it != m_cells.end();) {
        if (order.contains(it.key())) {
            ++it;
            continue;
        }
        // Otherwise a layer or channel that lives on would still call into the grid, and showing
        // it again would add a second set of connections.
        for (const auto& connection : it.value()->connections)
            disconnect(connection);
        if (auto channel = it.value()->channel.lock())
            channel->preview().removeLayer(it.value()->layer);
        it = m_cells.erase(it);
    }
    for (const QUuid& id : order) {
        if (m_cells.contains(id))
            continue;
        auto channel = m_session.channel(id);
        auto cell = std::make_shared<Cell>();
        cell->channel = channel;
        cell->layer = channel->preview().makeLayer();
        cell->connections << connect(cell->layer.get(), &PreviewLayer::frameChanged, this,
                                     [this, id] { frameArrived(id); });
        for (auto signal : {&CaptureChannel::isRecordingChanged, &CaptureChannel::cameraNameChanged,
                            &CaptureChannel::hasSignalChanged})
            cell->connections << connect(channel.get(), signal, this, qOverload<>(&QWidget::update));
        m_cells.insert(id, cell);
    }
    // Set only once each id has its cell: layoutCells() and paintEvent() index m_cells by m_order
    // without a check.
    m_order = order;
    layoutCells();
    update();
}

void PreviewGrid::layoutCells()
{
    const QList<QRect> rects = cellRects(int(m_order.size()), rect());
    for (int i = 0; i < m_order.size(); ++i)
        m_cells[m_order[i]]->rect = rects[i];
}

void PreviewGrid::resizeEvent(QResizeEvent*)
{
    // Images are not converted again here; paintEvent() stretches the old ones until a next frame
    // is converted at the new size.
    layoutCells();
}

void PreviewGrid::frameArrived(const QUuid& id)
{
    const auto cell = m_cells.value(id);
    if (!cell)
        return;
    // If frames 2 and 3 arrive while 1 is converted, they only set the flag. conversionDone() then
    // starts once more with what the layer holds at that time, so frames are skipped instead of
    // queued up.
    if (cell->converting) {
        cell->framePending = true;
        return;
    }
    startConversion(id);
}

void PreviewGrid::startConversion(const QUuid& id)
{
    const auto cell = m_cells.value(id);
    const PreviewFrameRef frame = cell ? cell->layer->frame() : nullptr;
    // A missing frame or buffer blanks the cell, so the last picture does not stay on show.
    if (!frame || !frame->buffer()) {
        if (cell) {
            cell->image = QImage();
            update(cell->rect);
        }
        return;
    }
    const PixelBufferRef buffer = frame->buffer();
    const QSize size = fitted(QSize(buffer->width(), buffer->height()), cell->rect).size();
    cell->converting = true;
    cell->framePending = false;
    QPointer<PreviewGrid> self(this);
    previewPool().start([self, id, buffer, size] {
        QImage image = scaledImage(*buffer, size);
        QMetaObject::invokeMethod(
            self.data(), [self, id, image = std::move(image)] {
                if (self)
                    self->conversionDone(id, image);
            },
            Qt::QueuedConnection);
    });
}

void PreviewGrid::conversionDone(const QUuid& id, const QImage& image)
{
    const auto cell = m_cells.value(id);
    // The channel may have left the grid during the conversion; its image is then dropped.
    if (!cell)
        return;
    cell->converting = false;
    cell->image = image;
    // Counts finished conversions, not paints: Qt may merge several updates into one paint, and a
    // null image counts too.
    ++m_imagesShown;
    update(cell->rect);
    if (cell->framePending)
        startConversion(id);
}

void PreviewGrid::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::black);

    if (m_order.isEmpty()) {
        const auto problem = m_session.diagnostics().problem();
        if (problem) {
            painter.setPen(QColor(255, 255, 255, 150));
            QFont font = this->font();
            font.setPixelSize(13);
            painter.setFont(font);
            painter.drawText(rect().adjusted(24, 24, -24, -24), Qt::AlignCenter | Qt::TextWordWrap, *problem);
        }
        return;
    }

    QFont labelFont = font();
    labelFont.setPixelSize(kLabelPixels);
    labelFont.setWeight(QFont::DemiBold);
    painter.setFont(labelFont);
    const QFontMetrics metrics(labelFont);
    for (int i = 0; i < m_order.size(); ++i) {
        const auto& cell = m_cells[m_order[i]];
        if (!cell->rect.intersects(event->rect()))
            continue;
        const auto channel = cell->channel.lock();
        if (!cell->image.isNull()) {
            const QRect target = fitted(cell->image.size(), cell->rect);
            painter.drawImage(target, cell->image);
        }
        if (!channel)
            continue;

        // The name and the REC mark at the top left: the bottom left belongs to the status toast.
        painter.setRenderHint(QPainter::Antialiasing);
        // A channel without a name is numbered by its place in the grid, from one: the second
        // reads "CAM 2".
        const QString name = QStringLiteral("CAM ") +
                             (channel->cameraName().isEmpty() ? QString::number(i + 1) : channel->cameraName());
        const QRect label(cell->rect.left() + 8, cell->rect.top() + 8, metrics.horizontalAdvance(name) + 12,
                          metrics.height() + 4);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 150));
        painter.drawRoundedRect(label, 4, 4);
        painter.setPen(Qt::white);
        painter.drawText(label, Qt::AlignCenter, name);

        if (channel->isRecording()) {
            const QString rec = QStringLiteral("REC");
            // The extra 24 holds the dot, which spans 5 to 13, and the text's start at 16, leaving
            // 8 at the right.
            const QRect badge(label.right() + 6, label.top(), metrics.horizontalAdvance(rec) + 24, label.height());
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 150));
            painter.drawRoundedRect(badge, 4, 4);
            painter.setBrush(kRecordRed);
            painter.drawEllipse(QPointF(badge.left() + 9, badge.center().y() + 0.5), 4, 4);
            painter.setPen(kRecordRed);
            painter.drawText(badge.adjusted(16, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, rec);
        }
        painter.setRenderHint(QPainter::Antialiasing, false);
    }
}

// The live picture: draws the ready picture of its layer, letterboxed in black.
#include "UI/Multiview/PreviewLayerView.h"

#include "Capture/PreviewSink.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

PreviewLayerView::PreviewLayerView(PreviewSink& sink, QWidget* parent)
    : QWidget(parent), m_sink(&sink), m_layer(sink.makeLayer())
{
    // Every pixel is painted each time (picture and black bars): nothing behind needs drawing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    connect(m_layer.get(), &PreviewLayer::frameChanged, this, qOverload<>(&QWidget::update));
}

PreviewLayerView::~PreviewLayerView()
{
    if (m_sink) {
        m_sink->removeLayer(m_layer);
    }
    disconnect(m_layer.get(), nullptr, this, nullptr);
}

QRectF PreviewLayerView::pictureRect(QSizeF picture, QRectF bounds)
{
    if (picture.isEmpty() || bounds.isEmpty()) {
        return {};
    }
    const QSizeF fitted = picture.scaled(bounds.size(), Qt::KeepAspectRatio);
    return QRectF(bounds.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
}

void PreviewLayerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const PreviewFrameRef frame = m_layer->frame();
    const QImage image = frame ? frame->image() : QImage();
    if (image.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    // The picture was made for this size in device pixels; the frame's own proportions place it.
    const QSizeF frameSize = frame->buffer() ? QSizeF(frame->buffer()->width(), frame->buffer()->height())
                                             : QSizeF(image.size());
    QRectF target = pictureRect(frameSize, QRectF(rect()));
    const QSizeF imageSize = QSizeF(image.size()) / devicePixelRatioF();
    if (qAbs(imageSize.width() - target.width()) <= 2 && qAbs(imageSize.height() - target.height()) <= 2) {
        // Made for this size: drawn pixel for pixel, on whole pixels, which is a plain copy.
        target = QRectF(QPointF(std::round((width() - imageSize.width()) / 2),
                                std::round((height() - imageSize.height()) / 2)),
                        imageSize);
    }
    const QRegion bars = QRegion(rect()).subtracted(QRegion(target.toAlignedRect()));
    for (const QRect& bar : bars) {
        painter.fillRect(bar, Qt::black);
    }
    // A picture of a size not yet matching (a resize between two frames) is stretched without smoothing
    // until the next frame arrives at the new size.
    painter.drawImage(target, image);
    if (frame.get() != m_lastPainted) {
        m_lastPainted = frame.get();
        ++m_framesPainted;
        emit framePainted(frame->capturedAtNs());
    }
}

void PreviewLayerView::resizeEvent(QResizeEvent*) { updateDisplaySize(); }

void PreviewLayerView::showEvent(QShowEvent*) { updateDisplaySize(); }

void PreviewLayerView::hideEvent(QHideEvent*) { m_layer->setDisplaySize({}); }

void PreviewLayerView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        emit doubleClicked();
    }
}

void PreviewLayerView::updateDisplaySize()
{
    if (!isVisible()) {
        m_layer->setDisplaySize({});
        return;
    }
    const qreal ratio = devicePixelRatioF();
    m_layer->setDisplaySize(QSize(qRound(width() * ratio), qRound(height() * ratio)));
}

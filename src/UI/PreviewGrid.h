// The camera area until the multiview arrives: the visible channels' live pictures in a plain grid (the
// focused channel alone when one is focused), each with its camera name and a REC mark while recording.
// Frames are scaled to the size shown on a worker thread; the main thread only paints ready images.
#pragma once

#include "Capture/CaptureChannel.h"
#include "Platform/PixelBuffer.h"
#include "Platform/PreviewLayer.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QUuid>
#include <QWidget>

#include <memory>

class CaptureSession;

class PreviewGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGap = 2;

    explicit PreviewGrid(CaptureSession& session, QWidget* parent = nullptr);
    ~PreviewGrid() override;

    // The cells of count pictures in area: one fills it, two sit side by side, three and four make a 2×2 grid.
    static QList<QRect> cellRects(int count, const QRect& area, int gap = kGap);
    // The largest rectangle of aspect ratio size centred in cell.
    static QRect fitted(const QSize& size, const QRect& cell);
    // A UYVY frame (BT.709, video range) as an RGB image of size, by nearest sampling. Any thread.
    static QImage scaledImage(const PixelBuffer& frame, const QSize& size);

    // The channels shown, in display order.
    QList<QUuid> shownChannels() const { return m_order; }
    // Frames painted so far (for the benchmark and the tests).
    qint64 imagesShown() const { return m_imagesShown; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Cell {
        std::weak_ptr<CaptureChannel> channel;
        PreviewLayerRef layer;
        QImage image;             // the newest converted frame, at the size shown
        bool converting = false;  // a conversion runs on the pool
        bool framePending = false; // a newer frame arrived while converting
        QRect rect;
        QList<QMetaObject::Connection> connections;
    };

    void rebuild();
    void frameArrived(const QUuid& id);
    void startConversion(const QUuid& id);
    void conversionDone(const QUuid& id, const QImage& image);
    void layoutCells();

    CaptureSession& m_session;
    QList<QUuid> m_order;
    QHash<QUuid, std::shared_ptr<Cell>> m_cells;
    qint64 m_imagesShown = 0;
};

// The live picture of one capture channel: the newest picture of the channel's preview sink, fitted in
// proportion on black.
#pragma once

#include "Platform/PreviewLayer.h"

#include <QPointer>
#include <QWidget>

class PreviewSink;

// Owns one layer of the sink for its whole life and removes it when destroyed, so a frame still on its way
// reaches nobody. Paints only pictures that the sink's worker converted at this view's size; the main
// thread never converts. Main thread only.
class PreviewLayerView : public QWidget {
    Q_OBJECT
public:
    explicit PreviewLayerView(PreviewSink& sink, QWidget* parent = nullptr);
    ~PreviewLayerView() override;

    const PreviewLayerRef& layer() const { return m_layer; }
    // Distinct frames painted so far (a frame painted twice counts once).
    qint64 framesPainted() const { return m_framesPainted; }
    // Where the picture of the given size lands inside bounds: fitted in proportion and centred.
    static QRectF pictureRect(QSizeF picture, QRectF bounds);

signals:
    void doubleClicked();
    // A frame reached the screen for the first time; capturedAtNs is its steady-clock stamp from the card.
    void framePainted(qint64 capturedAtNs);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void updateDisplaySize();

    QPointer<PreviewSink> m_sink; // the channel's; may go first
    PreviewLayerRef m_layer;
    const PreviewFrame* m_lastPainted = nullptr; // identity only, never dereferenced
    qint64 m_framesPainted = 0;
};

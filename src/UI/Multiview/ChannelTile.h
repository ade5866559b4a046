// One camera's tile: its live picture with the overlays that say what the channel does (no signal,
// trigger, recording, slate), the border, the monitoring button and meters, and the strip below.
#pragma once

#include "Capture/SlateInfo.h"
#include "Trigger/TriggerKind.h"

#include <QColor>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AudioMeterView;
class CaptureChannel;
class ConnectionPill;
class FieldScrollController;
class NamingRecButton;
class TileNamingFields;
class TriggerPill;
class CaptureSession;
class MonitorButton;
class PreviewLayerView;
class QMimeData;
class QTimer;
class TileStrip;

// What the overlays depend on, as plain values.
struct TileFacts {
    bool hasSignal = false;
    QString deviceName;
    TriggerKind triggerKind = TriggerKind::Manual;
    QString statusText;
    bool isRecording = false;
    std::optional<QString> clipName;
    std::optional<SlateInfo> slate;
    bool large = false;
    bool isDragTarget = false;
};

struct TileBorder {
    QColor colour;
    qreal width = 1;
    friend bool operator==(const TileBorder&, const TileBorder&) = default;
};

// Which overlays show, and the border.
struct TileOverlays {
    bool noSignalCard = false;
    bool deviceNameRow = false;
    bool triggerBadge = false;
    bool triggerStatus = false;
    bool recBadge = false;
    bool clipName = false;
    bool slateBadge = false;
    TileBorder border;

    static TileOverlays of(const TileFacts& facts);
};

// Main thread only. Holds its channel for as long as it lives and the session weakly.
class ChannelTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStripHeight = 30;
    static constexpr int kBlinkMs = 750;

    ChannelTile(CaptureSession& session, std::shared_ptr<CaptureChannel> channel, bool large,
                QWidget* parent = nullptr);
    ~ChannelTile() override;

    const std::shared_ptr<CaptureChannel>& channel() const { return m_channel; }
    bool isLarge() const { return m_large; }
    bool isDragTarget() const { return m_isDragTarget; }
    TileFacts facts() const;
    TileOverlays overlays() const { return TileOverlays::of(facts()); }

    // The clock of the REC blink, in milliseconds since 1970; the wall clock unless a test sets one.
    void setClock(std::function<qint64()> clock);
    // The REC dot's opacity at a moment: full while t / 0.75 s (truncated) is even, 0.2 while it is odd.
    static qreal recDotOpacity(qint64 msSinceEpoch);
    qreal recDotOpacityNow() const { return recDotOpacity(m_clock()); }

    // A dropped text: the tile accepts it when it is a channel identifier in its strict 36-character form,
    // and swaps that channel's place with its own. False (refused, nothing changes) otherwise.
    bool acceptDrop(const QMimeData* data);
    // The identifier in text when text is exactly a UUID in its standard form (either case), else none.
    static std::optional<QUuid> strictUuid(const QString& text);

    // The picture was double-clicked: a large tile leaves the focus, any other focuses its channel.
    void handleDoubleClick();

    PreviewLayerView* picture() const { return m_picture; }
    TileStrip* strip() const { return m_strip; }
    MonitorButton* monitorButton() const { return m_monitor; }
    AudioMeterView* meters() const { return m_meters; }
    TileNamingFields* namingFields() const { return m_naming; }
    NamingRecButton* recordButton() const { return m_record; }
    TriggerPill* triggerPill() const { return m_trigger; }
    ConnectionPill* connectionPill() const { return m_connection; } // null unless both connections exist
    FieldScrollController* scrollController() const { return m_scroll; }

    // Paints the overlays and the border over the whole tile (called by the overlay layer).
    void paintOverlay(class QPainter& painter);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildStrip();
    void layoutChildren();
    void refreshOverlays();
    void scheduleBlink();
    void setDragTarget(bool on);
    void startDrag();
    QRectF pictureArea() const;

    void paintNoSignalCard(QPainter& painter, const QRectF& area, const TileOverlays& shown);
    void paintTopLeft(QPainter& painter, const QRectF& area, const TileOverlays& shown);

    QPointer<CaptureSession> m_session;
    std::shared_ptr<CaptureChannel> m_channel;
    const bool m_large;
    bool m_isDragTarget = false;
    std::function<qint64()> m_clock;
    QPoint m_pressPos;    // where a press on the strip's left tab began
    bool m_pressed = false;

    PreviewLayerView* m_picture;
    MonitorButton* m_monitor;
    AudioMeterView* m_meters;
    TileStrip* m_strip;
    FieldScrollController* m_scroll;
    TileNamingFields* m_naming = nullptr;
    NamingRecButton* m_record = nullptr;
    TriggerPill* m_trigger = nullptr;
    ConnectionPill* m_connection = nullptr;
    QWidget* m_overlay;
    QTimer* m_blink;
    QRectF m_recDotRect; // where the REC dot was last painted, for the blink's small repaint
};

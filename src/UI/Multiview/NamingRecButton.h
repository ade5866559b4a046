// The record button at the end of a tile's strip: a red pill with a stop square and the take's running time
// while the channel records, a green "STBY" pill while it is idle (dimmed without a signal).
#pragma once

#include <QAbstractButton>
#include <QDateTime>

#include <functional>
#include <memory>
#include <optional>

class CaptureChannel;
class QTimer;
class QVariantAnimation;

class NamingRecButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kWidth = 60;   // the frame the strip gives it; wider only for takes of an hour and more
    static constexpr int kHoverMs = 120;

    explicit NamingRecButton(std::shared_ptr<CaptureChannel> channel, QWidget* parent = nullptr);

    // The running time from since (now when absent) to now, whole seconds, never negative: "mm:ss" below an
    // hour, "h:mm:ss" from one hour on.
    static QString elapsed(const std::optional<QDateTime>& since, const QDateTime& now);

    // The steady clock that the running time is read from, in milliseconds, against the take's start on
    // that clock as the channel keeps it: the channel's (which the system's time never moves) unless a test
    // sets one. Every button of the channel, a tile built anew included, shows the same time.
    void setMonotonicClock(std::function<qint64()> clock);
    // The text the pill shows now: the running time while recording, else "STBY".
    QString label() const;
    bool isHovering() const { return m_hovering; }
    // How lit the pill is drawn, 0 (not hovered) to 1 (hovered): follows isHovering over kHoverMs.
    qreal hoverAmount() const { return m_hoverAmount; }
    QVariantAnimation* hoverAnimation() const { return m_hoverAnimation; }
    // The pill around the label as it is drawn in a button of this size.
    QRectF pillRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void tick();
    // The running time in milliseconds: the steady clock now less the take's start on it.
    qint64 elapsedMs() const;
    void setHovering(bool hovering);
    QSizeF pillSize(const QString& text) const;

    std::shared_ptr<CaptureChannel> m_channel;
    std::function<qint64()> m_monotonic;
    QTimer* m_tick;
    QVariantAnimation* m_hoverAnimation;
    bool m_hovering = false;
    qreal m_hoverAmount = 0;
    int m_labelLength = 0; // of the text last laid out, so the button grows when the running time gets longer
};

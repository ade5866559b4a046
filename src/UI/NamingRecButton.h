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

class NamingRecButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kWidth = 60;

    explicit NamingRecButton(std::shared_ptr<CaptureChannel> channel, QWidget* parent = nullptr);

    // The running time from since (now when absent) to now, whole seconds, never negative: "mm:ss" below an
    // hour, "h:mm:ss" from one hour on.
    static QString elapsed(const std::optional<QDateTime>& since, const QDateTime& now);

    // The clock of the running time; the wall clock unless a test sets one.
    void setClock(std::function<QDateTime()> clock);
    // The text the pill shows now: the running time while recording, else "STBY".
    QString label() const;
    bool isHovering() const { return m_hovering; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void refresh();

    std::shared_ptr<CaptureChannel> m_channel;
    std::function<QDateTime()> m_clock;
    QTimer* m_tick;
    bool m_hovering = false;
};

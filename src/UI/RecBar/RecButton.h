// The record bar's round REC/STBY button: records or stops every camera through the record-all action.
// It rises above the bar, so it lives on the bar's parent and follows the bar's geometry.
#pragma once

#include <QAbstractButton>
#include <QDateTime>
#include <QPointer>
#include <QTimer>

#include <functional>

class CaptureSession;

class RecButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class State { recording, signal, idle };
    static constexpr int kDiameter = 46;
    static constexpr int kBlinkIntervalMs = 750;

    RecButton(CaptureSession* session, QWidget* parent = nullptr);

    // The state the button shows: recording when any channel records, else signal when any has one.
    static State stateOf(int recordingCount, bool anySignal);
    // Whether the blinking dot is bright at this moment: the count of 0.75 s steps since 1970 is even.
    static bool dotLitAt(const QDateTime& when);
    State state() const;
    // The wall clock the blink is taken from; tests give their own.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    QSize sizeHint() const override;

    // Whether pos (the button's own coordinates) lies on the circle, the button's only part that clicks.
    bool hitButton(const QPoint& pos) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // A press beside the circle (on the shadow's margin) goes to the widget beneath the button, and the
    // rest of that click with it.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void follow();
    void watchChannels();
    QRectF circle() const;
    QWidget* widgetBeneath(const QPointF& global);
    // Hands event to the widget of the click that began beside the circle; false when there is none.
    bool passOn(QMouseEvent* event);

    QPointer<CaptureSession> m_session;
    QTimer m_blink;
    std::function<QDateTime()> m_clock;
    QPointer<QWidget> m_passTo; // beneath a press beside the circle, until its buttons are all up
};

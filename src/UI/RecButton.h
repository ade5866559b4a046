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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();
    void watchChannels();

    QPointer<CaptureSession> m_session;
    QTimer m_blink;
    std::function<QDateTime()> m_clock;
};

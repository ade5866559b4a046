// The strip's trigger switch: on (blue) while the channel records by an automatic trigger, off while it
// records by hand only; a click switches between the manual and the camera-flag trigger.
#pragma once

#include <QAbstractButton>

#include <memory>

class CaptureChannel;

class TriggerPill : public QAbstractButton {
    Q_OBJECT
public:
    explicit TriggerPill(std::shared_ptr<CaptureChannel> channel, QWidget* parent = nullptr);

    // Any kind but the manual one counts as on.
    bool isOn() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<CaptureChannel> m_channel;
};

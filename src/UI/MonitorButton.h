// The tile's audio-monitoring switch: a round headphones button, green while the channel's input audio is
// played on the computer's output.
#pragma once

#include <QAbstractButton>

class MonitorButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit MonitorButton(QWidget* parent = nullptr);

    void setOn(bool on);
    bool isOn() const { return m_on; }
    // The symbol's size (22 large, 16 otherwise); the disc behind it reaches 4 pixels beyond.
    void setSymbolSize(int size);
    // The whole button is drawn at this opacity (the tile's lower-right column is at 0.72).
    void setOpacity(qreal opacity);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_on = false;
    int m_symbolSize = 16;
    qreal m_opacity = 1;
};

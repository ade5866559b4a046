// The tile's audio-monitoring switch: a round headphones button, green while the channel's input audio is
// played on the computer's output.
#pragma once

#include <QAbstractButton>

class QVariantAnimation;

// A change of state is read at once (isOn); the drawing springs to it: the disc and the symbol fade over
// to the new look while the symbol grows back to its size, overshooting a little.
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

    // How far the drawing has come from the off look (0) to the on look (1); a spring passes beyond.
    qreal shownOnness() const;
    // The symbol's scale now: below 1 when the change starts, a little above 1 as the spring overshoots.
    qreal symbolScale() const;
    // The spring of the last change (tests step it with setCurrentTime).
    QVariantAnimation* change() const { return m_change; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool m_on = false;
    qreal m_fromOnness = 0; // where the drawing stood when the last change began
    QVariantAnimation* m_change;
    int m_symbolSize = 16;
    qreal m_opacity = 1;
};

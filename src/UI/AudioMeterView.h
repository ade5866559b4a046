// A tile's stereo level meters: two vertical bars, left channel first, over 60 dB.
#pragma once

#include <QColor>
#include <QWidget>

// One bar's reading of a linear level (0 silence, 1.0 full scale).
struct MeterReading {
    double dB = 0;       // 20·log10 of the level, the level raised to 1e-7 first (silence reads −140)
    double fraction = 0; // (dB + 60) / 60 clamped to 0…1: the filled share of the bar
    QColor colour;       // red above −3 dB, amber above −9 dB, else green (both thresholds strict)

    static MeterReading of(float level);
    static QColor colourFor(double dB);
};

// Draws the pair; it has no state but the two levels and its size class. Main thread.
class AudioMeterView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBarWidthLarge = 16;
    static constexpr int kBarWidth = 10;
    static constexpr int kSpacing = 4;

    explicit AudioMeterView(bool large, QWidget* parent = nullptr);

    void setLevels(float left, float right);
    void setLarge(bool large);
    // Both bars are drawn at this opacity (the tile's lower-right column is at 0.72).
    void setOpacity(qreal opacity);
    float levelL() const { return m_levelL; }
    float levelR() const { return m_levelR; }
    int barWidth() const { return m_large ? kBarWidthLarge : kBarWidth; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintBar(class QPainter& painter, const QRectF& bar, float level) const;

    float m_levelL = 0;
    float m_levelR = 0;
    bool m_large = false;
    qreal m_opacity = 1;
};

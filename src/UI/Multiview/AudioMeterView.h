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

class QVariantAnimation;

// Draws the pair; it has no state but the two levels and its size class. A new level is read at once;
// only the drawn columns move to it, linearly over 40 ms from where they stand. Main thread.
class AudioMeterView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBarWidthLarge = 16;
    static constexpr int kBarWidth = 10;
    static constexpr int kSpacing = 4;
    static constexpr int kMotionMs = 40;
    enum class Side { left, right };

    explicit AudioMeterView(bool large, QWidget* parent = nullptr);

    void setLevels(float left, float right);
    void setLarge(bool large);
    // Both bars are drawn at this opacity (the tile's lower-right column is at 0.72).
    void setOpacity(qreal opacity);
    float levelL() const { return m_levelL; }
    float levelR() const { return m_levelR; }
    int barWidth() const { return m_large ? kBarWidthLarge : kBarWidth; }

    QSize sizeHint() const override;

    // The column as drawn now: its filled share of the bar and its colour, on the way to the level's.
    double shownFraction(Side side) const;
    QColor shownColour(Side side) const;
    // The columns' movement (tests step it with setCurrentTime).
    QVariantAnimation* motion() const { return m_motion; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Column {
        double fraction = 0;
        QColor colour;
    };
    static Column columnOf(float level);
    Column shownColumn(Side side) const;
    void paintBar(class QPainter& painter, const QRectF& bar, const Column& column) const;
    void settle();

    float m_levelL = 0;
    float m_levelR = 0;
    // The columns, left then right: where the movement started and where it ends.
    Column m_from[2];
    Column m_to[2];
    QVariantAnimation* m_motion;
    bool m_large = false;
    qreal m_opacity = 1;
};

// Level meters: the dB mapping and the two painted bars.
#include "UI/AudioMeterView.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Converts linear audio levels to decibels, a bar height and a colour, and paints two bars from
// them. setLevels stores the raw levels and asks for a repaint only when the picture would differ.
// paintEvent lays out the pair and paintBar derives each reading again from the stored level, so
// no reading is kept between frames.
constexpr double kFloorLevel = 1e-7;
constexpr double kRangeDb = 60;
constexpr double kRedAboveDb = -3;
constexpr double kAmberAboveDb = -9;
constexpr double kTrackOpacity = 0.08;
constexpr qreal kCornerRadius = 1;

} // namespace

MeterReading MeterReading::of(float level)
{
    MeterReading reading;
    // The floor keeps log10 away from zero, where it would give minus infinity. A level of 0.5
    // gives about −6.02 dB, a fraction of about 0.90 and amber.
    reading.dB = 20.0 * std::log10(std::max(double(level), kFloorLevel));
    reading.fraction = std::clamp((reading.dB + kRangeDb) / kRangeDb, 0.0, 1.0);
    reading.colour = colourFor(reading.dB);
    return reading;
}

QColor MeterReading::colourFor(double dB)
{
    // The higher threshold must be tested first, as values above it pass the amber test too.
    if (dB > kRedAboveDb) {
        return QColor::fromHsvF(0.0f, 0.85f, 1.0f);
    }
    if (dB > kAmberAboveDb) {
        return QColor::fromHsvF(0.13f, 1.0f, 1.0f);
    }
    return QColor::fromHsvF(0.35f, 0.9f, 0.85f);
}

AudioMeterView::AudioMeterView(bool large, QWidget* parent) : QWidget(parent), m_large(large)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AudioMeterView::setLevels(float left, float right)
{
    // Only a change that moves a bar by a pixel or its colour is worth a repaint.
    const MeterReading oldL = MeterReading::of(m_levelL), oldR = MeterReading::of(m_levelR);
    m_levelL = left;
    m_levelR = right;
    const MeterReading newL = MeterReading::of(left), newR = MeterReading::of(right);
    // At a height of 60 one pixel is 1 dB: going from −20.3 to −20.4 dB rounds to 40 pixels both
    // times and skips the repaint.
    const double h = height();
    if (std::lround(oldL.fraction * h) != std::lround(newL.fraction * h) || oldL.colour != newL.colour
        || std::lround(oldR.fraction * h) != std::lround(newR.fraction * h) || oldR.colour != newR.colour) {
        update();
    }
}

void AudioMeterView::setLarge(bool large)
{
    if (large != m_large) {
        m_large = large;
        // The size hint depends on the bar width, so the layout has to ask for it again.
        updateGeometry();
        update();
    }
}

void AudioMeterView::setOpacity(qreal opacity)
{
    m_opacity = opacity;
    update();
}

QSize AudioMeterView::sizeHint() const { return {2 * barWidth() + kSpacing, 60}; }

void AudioMeterView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    const qreal w = barWidth();
    // Centres the pair: at width 40 the small bars take 24, leaving 8 on each side.
    const qreal left = (width() - (2 * w + kSpacing)) / 2.0;
    paintBar(painter, QRectF(left, 0, w, height()), m_levelL);
    paintBar(painter, QRectF(left + w + kSpacing, 0, w, height()), m_levelR);
}

void AudioMeterView::paintBar(QPainter& painter, const QRectF& bar, float level) const
{
    QPainterPath clip;
    clip.addRoundedRect(bar, kCornerRadius, kCornerRadius);
    // Save and restore confine the rounded clip to this bar.
    painter.save();
    painter.setClipPath(clip);
    painter.fillRect(bar, QColor::fromRgbF(1, 1, 1, float(kTrackOpacity)));
    const MeterReading reading = MeterReading::of(level);
    const qreal filled = reading.fraction * bar.height();
    if (filled > 0) {
        // y grows downwards, so the fill starts above the bottom edge by its own height.
        painter.fillRect(QRectF(bar.left(), bar.bottom() - filled, bar.width(), filled), reading.colour);
    }
    painter.restore();
}

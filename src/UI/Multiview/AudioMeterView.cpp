// Level meters: the dB mapping and the two painted bars.
#include "UI/Multiview/AudioMeterView.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

// Turns linear audio levels into decibels, a filled share and a colour, and paints two bars that
// glide to new values. setLevels() records the raw levels at once, then sets a start and an end
// column for either side; one animation running from 0 to 1 drives both, and shownColumn() blends
// between them for painting. While the animation is stopped the end columns are what is shown, so
// hiding the view or stopping the movement leaves the bars at their latest target.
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
    // The floor keeps the logarithm finite at silence. A level of 0.5 reads about -6 dB, which
    // fills 0.9 of the bar and is amber; silence reads -140 dB and clamps to an empty bar.
    reading.dB = 20.0 * std::log10(std::max(double(level), kFloorLevel));
    reading.fraction = std::clamp((reading.dB + kRangeDb) / kRangeDb, 0.0, 1.0);
    reading.colour = colourFor(reading.dB);
    return reading;
}

QColor MeterReading::colourFor(double dB)
{
    if (dB > kRedAboveDb) {
        return QColor::fromHsvF(0.0f, 0.85f, 1.0f);
    }
    if (dB > kAmberAboveDb) {
        return QColor::fromHsvF(0.13f, 1.0f, 1.0f);
    }
    return QColor::fromHsvF(0.35f, 0.9f, 0.85f);
}

AudioMeterView::AudioMeterView(bool large, QWidget* parent)
    : QWidget(parent), m_large(large), m_motion(new QVariantAnimation(this))
{
    // The meters lie over the tile, so mouse events pass through them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Starting from the column of silence gives the first blend a real colour to begin from.
    m_from[0] = m_from[1] = m_to[0] = m_to[1] = columnOf(0);
    m_motion->setStartValue(0.0);
    m_motion->setEndValue(1.0);
    m_motion->setDuration(kMotionMs);
    m_motion->setEasingCurve(QEasingCurve::Linear);
    connect(m_motion, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

AudioMeterView::Column AudioMeterView::columnOf(float level)
{
    const MeterReading reading = MeterReading::of(level);
    return {reading.fraction, reading.colour};
}

AudioMeterView::Column AudioMeterView::shownColumn(Side side) const
{
    if (m_motion->state() == QAbstractAnimation::Stopped) {
        return m_to[int(side)];
    }
    const double t = m_motion->currentValue().toDouble();
    const Column& a = m_from[int(side)];
    const Column& b = m_to[int(side)];
    // Colours are mixed per red, green and blue channel. Halfway from a share of 0.2 to 0.8 the
    // bar stands at 0.5 with its colour equally between the two.
    auto mix = [t](float x, float y) { return x + (y - x) * float(t); };
    return {a.fraction + (b.fraction - a.fraction) * t,
            QColor::fromRgbF(mix(a.colour.redF(), b.colour.redF()), mix(a.colour.greenF(), b.colour.greenF()),
                             mix(a.colour.blueF(), b.colour.blueF()))};
}

double AudioMeterView::shownFraction(Side side) const
{
    return shownColumn(side).fraction;
}

QColor AudioMeterView::shownColour(Side side) const
{
    return shownColumn(side).colour;
}

void AudioMeterView::setLevels(float left, float right)
{
    m_levelL = left;
    m_levelR = right;
    const Column target[2] = {columnOf(left), columnOf(right)};
    // Only a change that moves a column by a pixel or changes its colour is worth a movement.
    const double h = std::max(1, height());
    auto same = [h](const Column& a, const Column& b) {
        return std::lround(a.fraction * h) == std::lround(b.fraction * h) && a.colour == b.colour;
    };
    // The comparison is with the targets, not with what is drawn. At a height of 60, shares of
    // 0.500 and 0.505 both round to 30 pixels, so the running movement is left alone.
    if (same(target[0], m_to[0]) && same(target[1], m_to[1])) {
        return;
    }
    // Each new level moves the columns on from where they stand.
    m_from[0] = shownColumn(Side::left);
    // Both starts must be read before the targets are replaced and the motion is stopped, because
    // shownColumn() depends on all of that.
    m_from[1] = shownColumn(Side::right);
    m_to[0] = target[0];
    m_to[1] = target[1];
    // Starting a running animation has no effect, so it is stopped first to begin again at 0.
    m_motion->stop();
    if (isVisible() && !window()->isMinimized()) {
        m_motion->start();
    }
    update();
}

void AudioMeterView::settle()
{
    m_motion->stop();
    m_from[0] = m_to[0];
    m_from[1] = m_to[1];
}

void AudioMeterView::hideEvent(QHideEvent* event)
{
    // Nothing moves while nobody sees it.
    settle();
    QWidget::hideEvent(event);
}

void AudioMeterView::setLarge(bool large)
{
    if (large != m_large) {
        m_large = large;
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
    // The pair is centred; a widget wider than the hint gets equal space at both sides.
    const qreal left = (width() - (2 * w + kSpacing)) / 2.0;
    paintBar(painter, QRectF(left, 0, w, height()), shownColumn(Side::left));
    paintBar(painter, QRectF(left + w + kSpacing, 0, w, height()), shownColumn(Side::right));
}

void AudioMeterView::paintBar(QPainter& painter, const QRectF& bar, const Column& column) const
{
    QPainterPath clip;
    clip.addRoundedRect(bar, kCornerRadius, kCornerRadius);
    painter.save();
    // The clip rounds the track and the level together, and the surrounding save and restore keep
    // it from cutting off the second bar.
    painter.setClipPath(clip);
    painter.fillRect(bar, QColor::fromRgbF(1, 1, 1, float(kTrackOpacity)));
    const qreal filled = column.fraction * bar.height();
    if (filled > 0) {
        painter.fillRect(QRectF(bar.left(), bar.bottom() - filled, bar.width(), filled), column.colour);
    }
    painter.restore();
}

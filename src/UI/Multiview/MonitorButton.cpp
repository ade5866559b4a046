// Painted headphones button.
#include "UI/Multiview/MonitorButton.h"

#include "UI/Common/Motion.h"
#include "UI/Multiview/SystemColor.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>

namespace {

// Room around the symbol on each side: sizeHint adds it and paintEvent takes it off again, so both
// must use the same value.
constexpr int kDiscMargin = 4;
constexpr int kResponseMs = 220;
constexpr int kDampingPermille = 550;
// The symbol starts a change this much smaller and springs back to its size.
constexpr qreal kScaleDip = 0.15;

// Mixes each channel linearly, alpha included. Pass t within 0 to 1, as paintEvent does by
// clamping.
QColor mixed(const QColor& a, const QColor& b, qreal t)
{
    auto mix = [t](float x, float y) { return x + (y - x) * float(t); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

// Headphones inside a circle of the given rect: a headband arc and two ear cups.
QPainterPath headphones(const QRectF& circle)
{
    const qreal s = circle.width();
    const QPointF c = circle.center();
    QPainterPath band;
    const QRectF arc(c.x() - 0.27 * s, c.y() - 0.25 * s, 0.54 * s, 0.5 * s);
    // Starts at the left end of the arc; the negative sweep then runs clockwise over the top.
    // Without the move, a line from the path's origin would be joined on.
    band.arcMoveTo(arc, 180);
    band.arcTo(arc, 180, -180);
    QPainterPath cups;
    cups.addRoundedRect(QRectF(c.x() - 0.31 * s, c.y() - 0.02 * s, 0.14 * s, 0.26 * s), 0.04 * s, 0.04 * s);
    cups.addRoundedRect(QRectF(c.x() + 0.17 * s, c.y() - 0.02 * s, 0.14 * s, 0.26 * s), 0.04 * s, 0.04 * s);
    QPainterPathStroker stroker;
    // The floor holds below a width of about 17: at 16, 0.07 * s is 1.12 and 1.2 is used.
    stroker.setWidth(std::max(1.2, 0.07 * s));
    stroker.setCapStyle(Qt::RoundCap);
    // Uniting removes the overlap of band and cups, which the path's odd-even fill would otherwise
    // leave as holes.
    return stroker.createStroke(band).united(cups);
}

} // namespace

MonitorButton::MonitorButton(QWidget* parent) : QAbstractButton(parent), m_change(new QVariantAnimation(this))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // The animation runs over progress, not onness; shownOnness maps it onto the way between the
    // two looks.
    m_change->setStartValue(0.0);
    m_change->setEndValue(1.0);
    m_change->setDuration(Motion::springDurationMs<kResponseMs>());
    m_change->setEasingCurve(Motion::springCurve<kResponseMs, kDampingPermille>());
    connect(m_change, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void MonitorButton::setOn(bool on)
{
    if (on == m_on) {
        return;
    }
    // A change during a change springs on from where the drawing stands.
    m_fromOnness = shownOnness();
    // Flipped only after shownOnness was read, since that result depends on both m_on and the
    // running animation.
    m_on = on;
    // start() does nothing on a running animation, so it has to be stopped to begin again from 0.
    m_change->stop();
    // Off screen the animation stays stopped, and shownOnness then gives the new look at once.
    if (isVisible() && !window()->isMinimized()) {
        m_change->start();
    }
    update();
}

qreal MonitorButton::shownOnness() const
{
    const qreal target = m_on ? 1.0 : 0.0;
    if (m_change->state() == QAbstractAnimation::Stopped) {
        return target;
    }
    // Turned off at 0.6, the drawing stands at 0.3 when progress is 0.5.
    return m_fromOnness + (target - m_fromOnness) * m_change->currentValue().toDouble();
}

qreal MonitorButton::symbolScale() const
{
    // The distance still to go, counted negative once the spring has passed the new look.
    const qreal toGo = m_on ? 1.0 - shownOnness() : shownOnness();
    // Turning on from rest starts at 0.85; an onness of 1.1 gives 1.015.
    return 1.0 - kScaleDip * toGo;
}

void MonitorButton::hideEvent(QHideEvent* event)
{
    // Once stopped, shownOnness returns the target, so the button reappears in its final look.
    m_change->stop();
    QAbstractButton::hideEvent(event);
}

void MonitorButton::setSymbolSize(int size)
{
    m_symbolSize = size;
    updateGeometry();
    update();
}

void MonitorButton::setOpacity(qreal opacity)
{
    m_opacity = opacity;
    update();
}

QSize MonitorButton::sizeHint() const
{
    const int side = m_symbolSize + 2 * kDiscMargin;
    return {side, side};
}

void MonitorButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    const qreal side = std::min(width(), height());
    const QRectF disc((width() - side) / 2, (height() - side) / 2, side, side);
    // Colours and opacities need the clamped value; symbolScale reads the raw one, so the
    // overshoot shows in size alone.
    const qreal onness = std::clamp(shownOnness(), 0.0, 1.0);
    const QColor green = SystemColor::green();
    QColor greenDisc = green;
    greenDisc.setAlphaF(0.18f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(mixed(QColor(0, 0, 0, int(0.35 * 255)), greenDisc, onness));
    painter.drawEllipse(disc);

    const qreal scale = symbolScale();
    const QRectF full = disc.adjusted(kDiscMargin, kDiscMargin, -kDiscMargin, -kDiscMargin);
    const QSizeF size = full.size() * scale;
    const QRectF symbol(full.center() - QPointF(size.width() / 2, size.height() / 2), size);
    // The two looks fade over into each other.
    if (onness > 0) {
        // The filled symbol: a green circle with the headphones cut out.
        painter.setOpacity(m_opacity * onness);
        QPainterPath filled;
        filled.addEllipse(symbol);
        painter.setBrush(green);
        painter.drawPath(filled.subtracted(headphones(symbol)));
    }
    if (onness < 1) {
        // setOpacity replaces the earlier value, so m_opacity is multiplied in again.
        painter.setOpacity(m_opacity * (1 - onness));
        const QColor ink(255, 255, 255, int(0.5 * 255));
        painter.setPen(QPen(ink, std::max(1.0, symbol.width() * 0.07)));
        painter.setBrush(Qt::NoBrush);
        // A pen straddles its path: half its width inward keeps the ring inside the symbol.
        const qreal inset = painter.pen().widthF() / 2;
        painter.drawEllipse(symbol.adjusted(inset, inset, -inset, -inset));
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawPath(headphones(symbol));
    }
}

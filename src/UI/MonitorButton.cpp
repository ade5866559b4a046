// Painted headphones button.
#include "UI/MonitorButton.h"

#include "UI/SystemColor.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Paints a round button whose look depends on an on/off flag, a symbol size and an opacity. The
// setters store a value and ask for a repaint, and a new symbol size also tells the layout that
// the size hint changed. Clicking does not flip the flag here: the owner listens to clicked() and
// calls setOn() with the state that resulted.
constexpr int kDiscMargin = 4;

// Headphones inside a circle of the given rect: a headband arc and two ear cups.
QPainterPath headphones(const QRectF& circle)
{
    const qreal s = circle.width();
    const QPointF c = circle.center();
    QPainterPath band;
    const QRectF arc(c.x() - 0.27 * s, c.y() - 0.25 * s, 0.54 * s, 0.5 * s);
    // Angles run counter-clockwise from three o'clock, so starting at 180 and sweeping by -180
    // goes from the left end over the top to the right end.
    band.arcMoveTo(arc, 180);
    band.arcTo(arc, 180, -180);
    QPainterPath cups;
    cups.addRoundedRect(QRectF(c.x() - 0.31 * s, c.y() - 0.02 * s, 0.14 * s, 0.26 * s), 0.04 * s, 0.04 * s);
    cups.addRoundedRect(QRectF(c.x() + 0.17 * s, c.y() - 0.02 * s, 0.14 * s, 0.26 * s), 0.04 * s, 0.04 * s);
    QPainterPathStroker stroker;
    stroker.setWidth(std::max(1.2, 0.07 * s));
    stroker.setCapStyle(Qt::RoundCap);
    // The band is turned from a line into an area so that it can be united with the cups; the
    // single path can then be filled, or subtracted from a disc.
    return stroker.createStroke(band).united(cups);
}

} // namespace

MonitorButton::MonitorButton(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void MonitorButton::setOn(bool on)
{
    if (on != m_on) {
        m_on = on;
        update();
    }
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
    // The disc needs its margin on both sides: 16 gives a 24-pixel button, 22 gives 30.
    const int side = m_symbolSize + 2 * kDiscMargin;
    return {side, side};
}

void MonitorButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    // The largest centred square is used, so the button stays round when the layout gives it
    // another shape.
    const qreal side = std::min(width(), height());
    const QRectF disc((width() - side) / 2, (height() - side) / 2, side, side);
    const QRectF symbol = disc.adjusted(kDiscMargin, kDiscMargin, -kDiscMargin, -kDiscMargin);
    const QColor green = SystemColor::green();
    painter.setPen(Qt::NoPen);
    if (m_on) {
        painter.setBrush(QColor(green.red(), green.green(), green.blue(), int(0.18 * 255)));
        painter.drawEllipse(disc);
        // The filled symbol: a green circle with the headphones cut out.
        QPainterPath filled;
        filled.addEllipse(symbol);
        painter.setBrush(green);
        painter.drawPath(filled.subtracted(headphones(symbol)));
    } else {
        painter.setBrush(QColor(0, 0, 0, int(0.35 * 255)));
        painter.drawEllipse(disc);
        const QColor ink(255, 255, 255, int(0.5 * 255));
        painter.setPen(QPen(ink, std::max(1.0, symbol.width() * 0.07)));
        painter.setBrush(Qt::NoBrush);
        // The ring is drawn inward by half its pen, which keeps its outer edge on the symbol's
        // circle.
        const qreal inset = painter.pen().widthF() / 2;
        painter.drawEllipse(symbol.adjusted(inset, inset, -inset, -inset));
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawPath(headphones(symbol));
    }
}

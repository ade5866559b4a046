// The REC/STBY circle: its three states and the blink of its dot.
#include "UI/RecBar/RecButton.h"

#include "App/CaptureSession.h"
#include "Capture/CaptureChannel.h"
#include "UI/Common/Theme.h"
#include "UI/RecBar/BarControls.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
// Room around the circle for its shadow.
constexpr int kShadowMargin = 3;
const QColor kRed(255, 59, 48);
const QColor kGreen(40, 205, 65);

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}
} // namespace

// The clock is kept as a function and asked at each paint while recording. Without a session the
// button stays idle.
RecButton::RecButton(CaptureSession* session, QWidget* parent)
    : QAbstractButton(parent), m_session(session), m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    m_blink.setInterval(kBlinkIntervalMs);
    // A tick only repaints; whether the dot is lit comes from the clock, not from a count of
    // ticks.
    connect(&m_blink, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    if (session) {
        connect(session, &CaptureSession::recordingCountChanged, this, &RecButton::follow);
        // New channels must be watched before their signals can reach follow.
        connect(session, &CaptureSession::channelsChanged, this, [this] {
            watchChannels();
            follow();
        });
        connect(session, &CaptureSession::changed, this, &RecButton::follow);
    }
    watchChannels();
    follow();
}

void RecButton::watchChannels()
{
    if (!m_session) {
        return;
    }
    for (const auto& channel : m_session->channels()) {
        // This runs again whenever the channels change, and UniqueConnection keeps a channel
        // already watched from being connected twice. It needs a member function as the slot; it
        // does not work with a lambda.
        connect(channel.get(), &CaptureChannel::hasSignalChanged, this, &RecButton::follow, Qt::UniqueConnection);
    }
}

// Recording wins over the signal: a count of 1 gives recording even with no signal at all.
RecButton::State RecButton::stateOf(int recordingCount, bool anySignal)
{
    if (recordingCount > 0) {
        return State::recording;
    }
    return anySignal ? State::signal : State::idle;
}

// The time is cut into steps of one interval and the even ones are lit: 2.5 intervals fall in step
// 2, lit, and 3.1 in step 3, dim. A late timer tick therefore does not shift the rhythm.
bool RecButton::dotLitAt(const QDateTime& when)
{
    const qint64 steps = when.toMSecsSinceEpoch() / kBlinkIntervalMs;
    return steps % 2 == 0;
}

RecButton::State RecButton::state() const
{
    if (!m_session) {
        return State::idle;
    }
    return stateOf(m_session->recordingCount(), m_session->anySignal());
}

QSize RecButton::sizeHint() const
{
    return QSize(kDiameter + 2 * kShadowMargin, kDiameter + 2 * kShadowMargin);
}

void RecButton::follow()
{
    // The blink runs only while recording; a signal arriving changes the STBY colours at the next paint.
    if (state() == State::recording) {
        // Starting a running timer restarts its interval, so frequent signals could otherwise hold
        // back the next blink.
        if (!m_blink.isActive()) {
            m_blink.start();
        }
    } else {
        m_blink.stop();
    }
    update();
}

QRectF RecButton::circle() const
{
    // One pixel above the middle: 2 pixels stay free on top and 4 below, where the shadow falls.
    return QRectF(kShadowMargin, kShadowMargin - 1, kDiameter, kDiameter);
}

// Measures from the middle of the pixel and compares squares, which saves the root. The corners of
// the square widget do not count as the button.
bool RecButton::hitButton(const QPoint& pos) const
{
    const QPointF offset = QPointF(pos) + QPointF(0.5, 0.5) - circle().center();
    const qreal radius = kDiameter / 2.0;
    return offset.x() * offset.x() + offset.y() * offset.y() <= radius * radius;
}

QWidget* RecButton::widgetBeneath(const QPointF& global)
{
    QWidget* top = window();
    // The button out of the way for a moment: what the window has at that point under it.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    // childAt skips widgets that are transparent for the mouse; without the attribute it would
    // find this button again.
    QWidget* beneath = top->childAt(top->mapFromGlobal(global.toPoint()));
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    return beneath ? beneath : top;
}

// Sends the event to the widget chosen at the press and returns true, or returns false when the
// button should handle it. The target stays the same for the whole gesture, even when the mouse
// moves over the circle.
bool RecButton::passOn(QMouseEvent* event)
{
    if (!m_passTo) {
        return false;
    }
    QWidget* target = m_passTo;
    // Forgotten only when the last button is up: with two held, the first release keeps the
    // target. target still holds it for this last event.
    if (event->type() == QEvent::MouseButtonRelease && event->buttons() == Qt::NoButton) {
        m_passTo = nullptr;
    }
    // Only the local position is converted to the target's coordinates; the scene and global
    // positions stay.
    QMouseEvent moved(event->type(), target->mapFromGlobal(event->globalPosition()), event->scenePosition(),
                      event->globalPosition(), event->button(), event->buttons(), event->modifiers(),
                      event->pointingDevice());
    moved.setTimestamp(event->timestamp());
    QApplication::sendEvent(target, &moved);
    // Accepted so that the event does not travel on to the button's parent as well.
    event->accept();
    return true;
}

void RecButton::mousePressEvent(QMouseEvent* event)
{
    // A second mouse button pressed during a passed gesture keeps the first target, even over the
    // circle.
    if (!m_passTo && !hitButton(event->position().toPoint())) {
        m_passTo = widgetBeneath(event->globalPosition());
    }
    if (!passOn(event)) {
        QAbstractButton::mousePressEvent(event);
    }
}

void RecButton::mouseMoveEvent(QMouseEvent* event)
{
    if (!passOn(event)) {
        QAbstractButton::mouseMoveEvent(event);
    }
}

void RecButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (!passOn(event)) {
        QAbstractButton::mouseReleaseEvent(event);
    }
}

void RecButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click beside the circle goes beneath as the first did.
    if (!m_passTo && !hitButton(event->position().toPoint())) {
        m_passTo = widgetBeneath(event->globalPosition());
    }
    if (!passOn(event)) {
        QAbstractButton::mouseDoubleClickEvent(event);
    }
}

void RecButton::paintEvent(QPaintEvent*)
{
    const State current = state();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = this->circle();

    // Shadow: black at 0.35, radius 4, one pixel down, drawn as soft rings.
    for (int i = 4; i >= 1; --i) {
        painter.setPen(Qt::NoPen);
        // The alpha falls from 22 for the ring 0.6 pixels out to 5 for the one 2.4 pixels out. The
        // ellipses overlap, so the shadow darkens towards the circle.
        painter.setBrush(QColor(0, 0, 0, int(0.35 * 255 / 4 / i)));
        painter.drawEllipse(circle.translated(0, 1).adjusted(-i * 0.6, -i * 0.6, i * 0.6, i * 0.6));
    }

    QColor fill;
    QColor ring;
    QColor dot;
    QColor word;
    switch (current) {
    case State::recording:
        fill = withAlpha(kRed, 0.1);
        ring = withAlpha(kRed, 0.5);
        // The dot dims to a quarter and does not vanish; the ring and the word keep steady.
        dot = withAlpha(kRed, dotLitAt(m_clock()) ? 1.0 : 0.25);
        word = kRed;
        break;
    case State::signal:
        fill = Theme::ink(0.06);
        ring = withAlpha(kGreen, 0.5);
        dot = kGreen;
        word = kGreen;
        break;
    case State::idle:
        fill = Theme::ink(0.06);
        ring = Theme::ink(0.25);
        dot = withAlpha(kGreen, 0.38);
        word = withAlpha(kGreen, 0.38);
        break;
    }
    // The bar's colour goes first because the state's fill is nearly clear and the shadow would
    // show through it.
    painter.setBrush(Theme::bar());
    painter.drawEllipse(circle);
    painter.setBrush(fill);
    painter.drawEllipse(circle);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ring, 1.5));
    // Inset by half the pen's width, so the ring's outer edge meets the circle's edge.
    painter.drawEllipse(circle.adjusted(0.75, 0.75, -0.75, -0.75));

    // A 13-pixel dot over the word, 3 pixels apart, centred together.
    const QFont font = barFont(10, Theme::weight(QFont::Black), true);
    const QFontMetrics metrics(font);
    const qreal dotSize = 13;
    // With a text height of 12 the total is 28, so the dot starts 14 pixels above the centre.
    const qreal total = dotSize + 3 + metrics.height();
    const qreal top = circle.center().y() - total / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(dot);
    painter.drawEllipse(QRectF(circle.center().x() - dotSize / 2, top, dotSize, dotSize));
    painter.setPen(word);
    painter.setFont(font);
    // Signal and idle share the word STBY and differ by colour only.
    const QString text = current == State::recording ? QStringLiteral("REC") : QStringLiteral("STBY");
    painter.drawText(QRectF(circle.left(), top + dotSize + 3, circle.width(), metrics.height()), Qt::AlignCenter, text);
}

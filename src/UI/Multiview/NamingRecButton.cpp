// The strip's record button.
#include "UI/Multiview/NamingRecButton.h"

#include "Capture/CaptureChannel.h"
#include "UI/Common/TileFont.h"
#include "UI/Multiview/SystemColor.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>

namespace {

// Four characters, so sizeHint keeps this text at the plain kWidth, like "mm:ss".
const QString kStandby = QStringLiteral("STBY");
constexpr qreal kMark = 7;        // the stop square or the dot
constexpr qreal kSpacing = 4;     // between the mark and the text
constexpr qreal kPadX = 6;        // the pill around its content
constexpr qreal kPadY = 4;
constexpr int kMargin = 4;        // the least room between the pill and the button's edges

// Measuring and painting both take the font from here, so the pill fits the text drawn in it.
// Being monospaced, its width depends on the number of characters, which is why tick compares only
// lengths.
QFont labelFont() { return TileFont::make(9.5, QFont::DemiBold, TileFont::Design::monospaced); }

} // namespace

// Channel signals and clock changes lead to refresh, which sets the enabled state and hands over
// to tick; tick repaints and, during a visible take, arms the timer that calls it again.
NamingRecButton::NamingRecButton(std::shared_ptr<CaptureChannel> channel, QWidget* parent)
    : QAbstractButton(parent), m_channel(std::move(channel)), m_monotonic(&CaptureChannel::steadyNowMs),
      m_tick(new QTimer(this)), m_hoverAnimation(new QVariantAnimation(this))
{
    // A click here leaves the keyboard focus where it is, for instance in a text field being
    // edited.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // The running time changes on the whole seconds of the take: a precise one-shot timer set to each, on
    // the steady clock, so that setting the system's time neither stops nor jumps it.
    m_tick->setSingleShot(true);
    m_tick->setTimerType(Qt::PreciseTimer);
    connect(m_tick, &QTimer::timeout, this, &NamingRecButton::tick);
    m_hoverAnimation->setDuration(kHoverMs);
    m_hoverAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_hoverAmount = value.toReal();
        update();
    });
    // The click only asks the channel to toggle. The new look comes back through
    // isRecordingChanged, so the button shows the channel's state and keeps none of its own.
    connect(this, &QAbstractButton::clicked, this, [this] { m_channel->toggleRecording(); });
    CaptureChannel* c = m_channel.get();
    connect(c, &CaptureChannel::isRecordingChanged, this, &NamingRecButton::refresh);
    connect(c, &CaptureChannel::hasSignalChanged, this, &NamingRecButton::refresh);
    connect(c, &CaptureChannel::recordingStartedAtChanged, this, &NamingRecButton::refresh);
    // Set before refresh, whose tick compares against it and would otherwise see a change of
    // length from 0.
    m_labelLength = int(label().size());
    refresh();
}

// Whole seconds are cut, not rounded: 59,999 ms gives "00:59" and 3,661,000 ms gives "1:01:01". A
// start later than now counts as 0.
QString NamingRecButton::elapsed(const std::optional<QDateTime>& since, const QDateTime& now)
{
    const QDateTime start = since.value_or(now);
    const qint64 s = std::max<qint64>(0, start.msecsTo(now) / 1000);
    if (s >= 3600) {
        return QString::asprintf("%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
    }
    return QString::asprintf("%02lld:%02lld", s / 60, s % 60);
}

void NamingRecButton::setMonotonicClock(std::function<qint64()> clock)
{
    m_monotonic = std::move(clock);
    // The pending shot was timed by the old clock, so it is dropped and set again by the new one.
    refresh();
}

qint64 NamingRecButton::elapsedMs() const
{
    // The wall clock plays no part: set forward or back, it moves no running time.
    const std::optional<qint64> start = m_channel->isRecording() ? m_channel->recordingStartedSteadyMs() : std::nullopt;
    // 0 while idle, when the channel has no start to give, or when the clock reads earlier than
    // the start.
    return start ? std::max<qint64>(0, m_monotonic() - *start) : 0;
}

QString NamingRecButton::label() const
{
    if (!m_channel->isRecording()) {
        return kStandby;
    }
    // The milliseconds become a span between two UTC dates only so that elapsed can format them;
    // the date itself has no meaning.
    const QDateTime origin = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    return elapsed(origin, origin.addMSecs(elapsedMs()));
}

QSizeF NamingRecButton::pillSize(const QString& text) const
{
    const QFontMetricsF fm(labelFont());
    return {kMark + kSpacing + fm.horizontalAdvance(text) + 2 * kPadX, std::max(kMark, fm.height()) + 2 * kPadY};
}

QRectF NamingRecButton::pillRect() const
{
    const QSizeF pill = pillSize(label());
    return {QPointF((width() - pill.width()) / 2, (height() - pill.height()) / 2), pill};
}

QSize NamingRecButton::sizeHint() const
{
    // The frame of the strip, recording or not; as wide as a running time of hours needs from the first hour.
    const QString text = label();
    // "STBY" and times up to "59:59" fit the fixed frame. The next length is the seven characters
    // of "1:00:00".
    if (text.size() <= 5) {
        return {kWidth, 30};
    }
    // Rounded up so that no fraction of the pill is lost: a pill 56.2 wide gives 57 + 8 = 65,
    // while one of 50 stays at kWidth.
    const int pill = int(std::ceil(pillSize(text).width()));
    return {std::max(kWidth, pill + 2 * kMargin), 30};
}

void NamingRecButton::refresh()
{
    const bool recording = m_channel->isRecording();
    // A running take keeps the button enabled when the signal drops, so it can still be stopped.
    const bool active = m_channel->hasSignal() || recording;
    setEnabled(active);
    if (!active) {
        setHovering(false);
    }
    // Cancels the shot left from the previous state; tick sets a new one only if the channel is
    // recording and the button is visible.
    m_tick->stop();
    tick();
}

void NamingRecButton::tick()
{
    const QString text = label();
    if (text.size() != m_labelLength) {
        m_labelLength = int(text.size());
        updateGeometry(); // "1:00:00" needs more room than "59:59"
    }
    update();
    if (m_channel->isRecording() && isVisible()) {
        // Waits for the rest of the current second: 660 ms at 12,340 ms, a full 1000 on an exact
        // second, never 0. Measuring anew each time keeps late shots from adding up.
        m_tick->start(int(1000 - elapsedMs() % 1000));
    }
}

void NamingRecButton::setHovering(bool hovering)
{
    if (hovering == m_hovering) {
        return;
    }
    m_hovering = hovering;
    const qreal target = hovering ? 1.0 : 0.0;
    m_hoverAnimation->stop();
    // Nobody would see the fade, so the amount jumps to its end.
    if (!isVisible()) {
        m_hoverAmount = target;
        return;
    }
    // Starts from the amount drawn now, so a pointer that leaves halfway through the fade causes
    // no jump.
    m_hoverAnimation->setStartValue(m_hoverAmount);
    m_hoverAnimation->setEndValue(target);
    m_hoverAnimation->start();
}

// The same condition as in refresh: a button without signal or take stays unlit under the pointer.
void NamingRecButton::enterEvent(QEnterEvent*) { setHovering(m_channel->hasSignal() || m_channel->isRecording()); }

void NamingRecButton::leaveEvent(QEvent*) { setHovering(false); }

// tick sets no timer while the button is hidden, so the running time has to be started again here.
void NamingRecButton::showEvent(QShowEvent*) { refresh(); }

void NamingRecButton::hideEvent(QHideEvent*)
{
    // Nothing moves while the window is hidden.
    m_tick->stop();
    m_hoverAnimation->stop();
    // A fade stopped halfway would otherwise stay at a partial amount.
    m_hoverAmount = m_hovering ? 1.0 : 0.0;
}

void NamingRecButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor::fromRgbF(0.1f, 0.1f, 0.1f));

    const bool recording = m_channel->isRecording();
    const bool active = m_channel->hasSignal() || recording;
    const QFont font = labelFont();
    const QFontMetricsF fm(font);
    const QString text = label();
    const QRectF pill = pillRect();
    const qreal h = m_hoverAmount;

    QColor fill, stroke, ink;
    if (recording) {
        fill = SystemColor::red(0.85 + 0.15 * h);
        stroke = Qt::transparent;
        ink = Qt::white;
    } else if (active) {
        fill = SystemColor::green(0.08 + 0.12 * h);
        stroke = SystemColor::green(0.55 + 0.35 * h);
        ink = SystemColor::green();
    } else {
        fill = Qt::transparent;
        stroke = SystemColor::green(0.2);
        ink = SystemColor::green(0.38);
    }
    QPainterPath shape;
    // Moved in by half the 1-pixel pen, so the outline stays within the pill.
    shape.addRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    painter.fillPath(shape, fill);
    painter.setPen(QPen(stroke, 1));
    painter.drawPath(shape);

    const qreal left = pill.left() + kPadX;
    const qreal mid = pill.center().y();
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    if (recording) {
        painter.drawRoundedRect(QRectF(left, mid - kMark / 2, kMark, kMark), 1.5, 1.5);
    } else {
        painter.drawEllipse(QRectF(left, mid - kMark / 2, kMark, kMark));
    }
    painter.setFont(font);
    painter.setPen(ink);
    // drawText takes the baseline: half the text's height up from the middle is its top, and the
    // ascent leads down from there.
    painter.drawText(QPointF(left + kMark + kSpacing, mid - fm.height() / 2 + fm.ascent()), text);
}

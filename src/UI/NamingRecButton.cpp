// The strip's record button.
#include "UI/NamingRecButton.h"

#include "Capture/CaptureChannel.h"
#include "UI/SystemColor.h"
#include "UI/TileFont.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace {

// Draws a channel's record state as a pill and turns clicks into a toggle on that channel. The
// channel holds the state: a click only asks it to toggle, its signals lead to refresh(), which
// sets the enabled flag and the timer, and painting reads the channel afresh. The running time is
// worked out at each paint from the start time and m_clock, so the timer merely asks for repaints
// and a late tick loses no time.
const QString kStandby = QStringLiteral("STBY");
constexpr int kTickMs = 1000;

} // namespace

// The channel must not be null: refresh() at the end already reads it.
NamingRecButton::NamingRecButton(std::shared_ptr<CaptureChannel> channel, QWidget* parent)
    : QAbstractButton(parent), m_channel(std::move(channel)), m_clock([] { return QDateTime::currentDateTime(); }),
      m_tick(new QTimer(this))
{
    setFocusPolicy(Qt::NoFocus);
    setFixedWidth(kWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_tick->setInterval(kTickMs);
    connect(m_tick, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::clicked, this, [this] { m_channel->toggleRecording(); });
    CaptureChannel* c = m_channel.get();
    connect(c, &CaptureChannel::isRecordingChanged, this, &NamingRecButton::refresh);
    connect(c, &CaptureChannel::hasSignalChanged, this, &NamingRecButton::refresh);
    connect(c, &CaptureChannel::recordingStartedAtChanged, this, &NamingRecButton::refresh);
    refresh();
}

QString NamingRecButton::elapsed(const std::optional<QDateTime>& since, const QDateTime& now)
{
    const QDateTime start = since.value_or(now);
    // A start later than now counts as 0. The division drops the part second: 59,999 ms still
    // reads 00:59.
    const qint64 s = std::max<qint64>(0, start.msecsTo(now) / 1000);
    // 3,599 s gives 59:59 and 3,725 s gives 1:02:05; the hours are not padded.
    if (s >= 3600) {
        return QString::asprintf("%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
    }
    return QString::asprintf("%02lld:%02lld", s / 60, s % 60);
}

// An empty function would throw in label() at the next paint of a running take.
void NamingRecButton::setClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
    update();
}

QString NamingRecButton::label() const
{
    return m_channel->isRecording() ? elapsed(m_channel->recordingStartedAt(), m_clock()) : kStandby;
}

QSize NamingRecButton::sizeHint() const { return {kWidth, 30}; }

void NamingRecButton::refresh()
{
    const bool recording = m_channel->isRecording();
    // Recording alone keeps the button enabled, so a take can still be stopped after the signal is
    // lost.
    const bool active = m_channel->hasSignal() || recording;
    setEnabled(active);
    if (!active) {
        // Only enterEvent() turns the highlight on again, so a signal that returns under a resting
        // pointer leaves it off.
        m_hovering = false;
    }
    // The running time is redrawn every second, counted from the moment the recording is shown.
    if (recording && !m_tick->isActive()) {
        // start() on a running timer would begin its second anew, so a signal change during a take
        // would delay the next repaint.
        m_tick->start();
    } else if (!recording) {
        m_tick->stop();
    }
    update();
}

void NamingRecButton::enterEvent(QEnterEvent*)
{
    m_hovering = m_channel->hasSignal() || m_channel->isRecording();
    update();
}

void NamingRecButton::leaveEvent(QEvent*)
{
    m_hovering = false;
    update();
}

void NamingRecButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor::fromRgbF(0.1f, 0.1f, 0.1f));

    const bool recording = m_channel->isRecording();
    const bool active = m_channel->hasSignal() || recording;
    const QFont font = TileFont::make(9.5, QFont::DemiBold, TileFont::Design::monospaced);
    const QFontMetricsF fm(font);
    const QString text = label();
    const qreal mark = 7;
    const qreal contentWidth = mark + 4 + fm.horizontalAdvance(text);
    const qreal contentHeight = std::max(mark, fm.height());
    // The pill adds 6 at each side and 4 above and below. Text 30 wide gives content 41 wide and a
    // pill of 53, starting at 3.5 of the 60.
    const QRectF pill(QPointF((width() - contentWidth) / 2 - 6, (height() - contentHeight) / 2 - 4),
                      QSizeF(contentWidth + 12, contentHeight + 8));

    QColor fill, stroke, ink;
    if (recording) {
        fill = SystemColor::red(m_hovering ? 1.0 : 0.85);
        stroke = Qt::transparent;
        ink = Qt::white;
    } else if (active) {
        fill = SystemColor::green(m_hovering ? 0.2 : 0.08);
        stroke = SystemColor::green(m_hovering ? 0.9 : 0.55);
        ink = SystemColor::green();
    } else {
        fill = Qt::transparent;
        stroke = SystemColor::green(0.2);
        ink = SystemColor::green(0.38);
    }
    QPainterPath shape;
    shape.addRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    painter.fillPath(shape, fill);
    painter.setPen(QPen(stroke, 1));
    painter.drawPath(shape);

    const qreal left = pill.left() + 6;
    const qreal mid = pill.center().y();
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    if (recording) {
        painter.drawRoundedRect(QRectF(left, mid - mark / 2, mark, mark), 1.5, 1.5);
    } else {
        painter.drawEllipse(QRectF(left, mid - mark / 2, mark, mark));
    }
    painter.setFont(font);
    painter.setPen(ink);
    // drawText() takes the baseline: with height 14 and ascent 11 it lies 4 below the middle.
    painter.drawText(QPointF(left + mark + 4, mid - fm.height() / 2 + fm.ascent()), text);
}

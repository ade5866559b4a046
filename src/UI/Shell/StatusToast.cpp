// The status toast: its timings and its capsule.
#include "UI/Shell/StatusToast.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

// setMessage stores the text and flash arms a single hide task, both leaving the visible change to
// setShowing. That turns a change of state into a fade of m_opacity, and paintEvent draws the
// capsule, dot and text at whatever opacity the fade has reached. Nothing here hides the widget
// itself: at opacity 0 it paints nothing but keeps its place.
const QColor StatusToast::kTextColor = QColor(255, 149, 0);
const QColor StatusToast::kCapsuleColor = QColor::fromRgbF(0, 0, 0, 0.65f);

namespace {

QFont toastFont(const QFont& base)
{
    QFont font = base;
    font.setPixelSize(StatusToast::kFontPixels);
    return font;
}

} // namespace

StatusToast::StatusToast(QWidget* parent, Scheduler& scheduler)
    : QWidget(parent), m_scheduler(scheduler), m_fade(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    m_fade->setDuration(kFadeMs);
    m_fade->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_opacity = value.toDouble();
        update();
    });
}

void StatusToast::setMessage(const QString& message)
{
    // No early return on an equal text: the session says a report again because it happened again.
    if (message != m_message) {
        m_message = message;
        updateGeometry();
        update();
    }
    flash();
}

void StatusToast::flash()
{
    // Lets go of the pending hide first, so a message said again after 5 s stays until 11 s
    // instead of vanishing at 6 s.
    m_hideTask.reset();
    if (m_message.isEmpty()) {
        // The text is already empty here, so paintEvent draws nothing from the next paint on, even
        // while the fade still runs.
        setShowing(false);
        return;
    }
    setShowing(true);
    m_hideTask = m_scheduler.after(kHideAfterMs, [this] {
        m_hideTask.reset();
        setShowing(false);
    });
}

void StatusToast::setShowing(bool showing)
{
    if (showing == m_showing)
        return;
    m_showing = showing;
    m_fade->stop();
    // Starts from the opacity reached so far: a toast flashed again when half faded rises from
    // there, without a jump.
    m_fade->setStartValue(m_opacity);
    m_fade->setEndValue(showing ? 1.0 : 0.0);
    m_fade->start();
}

QSize StatusToast::sizeHint() const
{
    const QFontMetrics metrics(toastFont(font()));
    // Whole pixels up, so the text is never cut by rounding.
    const int textWidth = int(std::ceil(QFontMetricsF(toastFont(font())).horizontalAdvance(m_message))) + 1;
    // A text 99.2 px wide counts as 101, which gives 10 + 5 + 6 + 101 + 10 = 132 px.
    const int width = kPaddingX + kDotSize + kSpacing + textWidth + kPaddingX;
    const int height = std::max(metrics.height(), kDotSize) + 2 * kPaddingY;
    return {width, height};
}

void StatusToast::paintEvent(QPaintEvent*)
{
    if (m_opacity <= 0.0 || m_message.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);

    const QRectF capsule = QRectF(rect());
    QPainterPath path;
    // A radius of half the height makes both ends half circles.
    path.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    painter.fillPath(path, kCapsuleColor);

    const QFont font = toastFont(this->font());
    const QFontMetrics metrics(font);
    const qreal dotY = capsule.center().y() - kDotSize / 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(kTextColor);
    painter.drawEllipse(QRectF(kPaddingX, dotY, kDotSize, kDotSize));

    // One line, cut at the end when the camera area is narrower than the text.
    const int textX = kPaddingX + kDotSize + kSpacing;
    const int textWidth = width() - textX - kPaddingX;
    painter.setFont(font);
    painter.setPen(kTextColor);
    painter.drawText(QRect(textX, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     metrics.elidedText(m_message, Qt::ElideRight, textWidth));
}

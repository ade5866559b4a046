// The trigger pill: an "A" in a circle, filled while on, in the chip look.
#include "UI/Multiview/TriggerPill.h"

#include "Capture/CaptureChannel.h"
#include "UI/Common/Symbols.h"
#include "UI/Common/Theme.h"
#include "UI/Multiview/SystemColor.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// A button that keeps no on/off state of its own: painting and clicking both ask the channel
// through isOn(). A click only sets the channel's trigger kind, and the channel's change signal
// then repaints the pill, so a change made elsewhere shows as well.
constexpr qreal kSymbol = 13;
constexpr int kMarginX = 5;
constexpr int kMarginY = 2;

} // namespace

TriggerPill::TriggerPill(std::shared_ptr<CaptureChannel> channel, QWidget* parent)
    : QAbstractButton(parent), m_channel(std::move(channel))
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("자동 녹화 (카메라 녹화 신호)"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_channel.get(), &CaptureChannel::triggerKindChanged, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Another automatic kind is not remembered: the first click goes from it to Manual, the
        // next one to CameraFlag.
        m_channel->setTriggerKind(isOn() ? TriggerKind::Manual : TriggerKind::CameraFlag);
    });
}

bool TriggerPill::isOn() const { return m_channel->triggerKind() != TriggerKind::Manual; }

// 23 by 19 pixels; the fixed size policy holds the pill to this in a layout.
QSize TriggerPill::sizeHint() const { return {int(kSymbol) + 2 * kMarginX, int(kSymbol) + 2 * kMarginY + 2}; }

void TriggerPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool on = isOn();
    const ChipStyle style =
        ChipStyle::make(on, Theme::blue(), SystemColor::white(0.4), SystemColor::white(0.22), 5);
    style.paintFrame(painter, QRectF(rect()));
    const QRectF symbol(QPointF((width() - kSymbol) / 2, (height() - kSymbol) / 2), QSizeF(kSymbol, kSymbol));
    Symbols::letterCircle(painter, symbol, QStringLiteral("A"), on, style.text);
}

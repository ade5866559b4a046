// A painted one-line label.
#include "UI/TakePanel/TakePanelLabel.h"

#include "UI/TakePanel/TakePanelStyle.h"

#include <QEvent>
#include <QPainter>

// Keeps text, tone and elision as plain state and works out what to draw in each paintEvent, so a
// resize needs no bookkeeping here. The setters call updateGeometry as well as update, because the
// size hints come from the same state as the painted text.
TakePanelLabel::TakePanelLabel(Tone tone, QWidget* parent) : QWidget(parent), m_tone(tone)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TakePanelLabel::setText(const QString& text)
{
    if (text == m_text) {
        return;
    }
    m_text = text;
    // The tooltip carries the full text for a label that may be shortened; setElideMiddle sets it
    // likewise, so the two can be called in either order.
    setToolTip(m_elideMiddle ? text : QString());
    updateGeometry();
    update();
}

void TakePanelLabel::setElideMiddle(bool elide)
{
    m_elideMiddle = elide;
    setToolTip(elide ? m_text : QString());
    updateGeometry();
    update();
}

QString TakePanelLabel::shownText() const
{
    if (!m_elideMiddle) {
        return m_text;
    }
    return fontMetrics().elidedText(m_text, Qt::ElideMiddle, width());
}

QSize TakePanelLabel::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    return {metrics.horizontalAdvance(m_text) + 1, metrics.height()};
}

QSize TakePanelLabel::minimumSizeHint() const
{
    if (!m_elideMiddle) {
        return sizeHint();
    }
    const QFontMetrics metrics = fontMetrics();
    return {metrics.horizontalAdvance(QStringLiteral("…")) + 1, metrics.height()};
}

void TakePanelLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(m_tone == Tone::secondary ? TakePanelStyle::secondary() : palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

void TakePanelLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        // Both size hints are measured with the current font, so the layout has to ask for them
        // again.
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

// A naming field's look, focus and hover.
#include "UI/Multiview/NamingFieldBox.h"

#include "UI/Common/TileFont.h"
#include "UI/Multiview/SystemColor.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>

namespace {
constexpr int kEditMargin = 2; // a line edit's own room on either side of its text
}

NamingFieldBox::NamingFieldBox(TileNamingField field, const QString& label, int width, const QString& placeholder,
                               bool dimWhenEmpty, FieldScrollController* scroll, QWidget* parent)
    : QWidget(parent), m_field(field), m_dimWhenEmpty(dimWhenEmpty), m_scroll(scroll),
      m_label(new QLabel(label, this)), m_edit(new QLineEdit(this)), m_focusAnimation(new QVariantAnimation(this))
{
    // The box's colours follow the focus with an ease-in-out curve.
    QEasingCurve easeInOut(QEasingCurve::BezierSpline);
    easeInOut.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    m_focusAnimation->setEasingCurve(easeInOut);
    m_focusAnimation->setDuration(kFocusFadeMs);
    connect(m_focusAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_focusAmount = value.toReal();
        update();
    });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(2);
    m_label->setFont(TileFont::make(8, QFont::Medium, TileFont::Design::monospaced));
    row->addWidget(m_label, 0, Qt::AlignVCenter);
    m_edit->setFont(textFont());
    m_edit->setFrame(false);
    m_edit->setAlignment(Qt::AlignCenter);
    m_edit->setFixedWidth(width);
    m_edit->setPlaceholderText(placeholder);
    m_edit->setTextMargins(0, 0, 0, 0);
    m_edit->setContentsMargins(0, 0, 0, 0);
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    // A text dropped here is the tile's (a tile dragged by its tab swaps places): the field takes none.
    m_edit->setAcceptDrops(false);
    m_edit->installEventFilter(this);
    row->addWidget(m_edit, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::IBeamCursor);

    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString& text) {
        restyle();
        emit edited(text);
    });
    connect(m_edit, &QLineEdit::textChanged, this, &NamingFieldBox::restyle);
    // Return ends the edit; on the next turn the keyboard goes back to the camera area's key map.
    connect(m_edit, &QLineEdit::returnPressed, this, [this] {
        QTimer::singleShot(0, m_edit, [edit = m_edit] { edit->clearFocus(); });
    });
    restyle();
}

QString NamingFieldBox::text() const { return m_edit->text(); }

void NamingFieldBox::setValue(const QString& value)
{
    if (m_edit->text() != value) {
        // A field being typed in keeps its caret where it was.
        const int cursor = m_edit->cursorPosition();
        m_edit->setText(value);
        // One not being edited shows the head of its text.
        m_edit->setCursorPosition(m_edit->hasFocus() ? std::min(cursor, int(value.size())) : 0);
    }
}

QFont NamingFieldBox::textFont() { return TileFont::make(12, QFont::Medium, TileFont::Design::monospaced); }

int NamingFieldBox::widthShowing(int characters, int width)
{
    // Measured unrounded: a rounded-down advance would cut the last character.
    const qreal text = QFontMetricsF(textFont()).horizontalAdvance(QString(characters, QLatin1Char('0')));
    return std::max(width, int(std::ceil(text)) + 2 * kEditMargin + 1);
}

void NamingFieldBox::setShowLabel(bool show) { m_label->setVisible(show); }

bool NamingFieldBox::isFocused() const { return m_edit->hasFocus(); }

std::pair<qreal, qreal> NamingFieldBox::opacities() const
{
    if (isFocused()) {
        return {0.7, 1.0};
    }
    if (m_dimWhenEmpty && m_edit->text().isEmpty()) {
        return {0.2, 0.25};
    }
    return {0.38, 0.88};
}

void NamingFieldBox::restyle()
{
    const auto [label, text] = opacities();
    if (label == m_shownOpacities.first && text == m_shownOpacities.second) {
        update();
        return;
    }
    m_shownOpacities = {label, text};
    QPalette labelPalette = m_label->palette();
    labelPalette.setColor(QPalette::WindowText, SystemColor::white(label));
    m_label->setPalette(labelPalette);
    // A style sheet of its own: the box behind is the field's only background, whatever the style.
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0px;"
                                         " color: rgba(255,255,255,%1); selection-background-color: rgba(255,255,255,0.3);"
                                         " selection-color: white; }")
                              .arg(text));
    QPalette editPalette = m_edit->palette();
    editPalette.setColor(QPalette::PlaceholderText, SystemColor::white(text));
    m_edit->setPalette(editPalette);
    update();
}

void NamingFieldBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal focus = m_focusAmount;
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    painter.fillPath(box, SystemColor::white(0.07 + 0.08 * focus));
    if (focus > 0) {
        painter.setPen(QPen(SystemColor::white(0.35 * focus), 1));
        painter.drawPath(box);
    }
}

void NamingFieldBox::mousePressEvent(QMouseEvent*) { m_edit->setFocus(Qt::MouseFocusReason); }

void NamingFieldBox::enterEvent(QEnterEvent*)
{
    if (m_scroll) {
        m_scroll->hoveredField = m_field;
        m_scroll->hoveredWidget = this;
    }
}

void NamingFieldBox::leaveEvent(QEvent*)
{
    if (m_scroll) {
        m_scroll->hoveredField.reset();
        m_scroll->hoveredWidget = nullptr;
    }
}

bool NamingFieldBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        restyle();
        const qreal target = event->type() == QEvent::FocusIn ? 1.0 : 0.0;
        m_focusAnimation->stop();
        if (isVisible()) {
            m_focusAnimation->setStartValue(m_focusAmount);
            m_focusAnimation->setEndValue(target);
            m_focusAnimation->start();
        } else {
            m_focusAmount = target;
        }
        if (event->type() == QEvent::FocusOut) {
            m_edit->deselect();
            m_edit->setCursorPosition(0); // the head of the text again
            emit focusLeft();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void NamingFieldBox::hideEvent(QHideEvent*)
{
    // Nothing moves while the window is hidden: the box is drawn as its focus stands.
    m_focusAnimation->stop();
    m_focusAmount = isFocused() ? 1.0 : 0.0;
}

// Switches, segmented pickers and sections of the settings forms.
#include "UI/Common/SettingsControls.h"

#include "UI/Common/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

// Provides hand-painted switches, segmented pickers, shortened labels and the sections that hold
// them in rows. The painted controls read their state at paint time from Qt's own flags, such as
// isChecked and isEnabled, and their accent and ink from the theme. A picker leaves the single
// choice to a button group whose ids are segment positions, and reports clicks through activated.
// A section wraps each control with its label in a row widget and later finds that row by climbing
// the control's parents.
ToggleSwitch::ToggleSwitch(QWidget* parent, bool small) : QAbstractButton(parent), m_small(small)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const
{
    // With the Fixed policy, layouts give the switch exactly this size.
    return m_small ? QSize(32, 18) : QSize(40, 22);
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;
    QColor fill = isChecked() ? Theme::blue() : Theme::ink(0.18);
    if (!isEnabled()) {
        // Scales the alpha instead of replacing it, so on and off remain distinct when disabled.
        fill.setAlphaF(fill.alphaF() * 0.45f);
    }
    QPainterPath path;
    path.addRoundedRect(track, radius, radius);
    painter.fillPath(path, fill);
    // In the small switch, 32 by 18, the track is 30 by 16 and the knob 12 wide; its left edge is
    // at 3 when off and at 31 - 2 - 12 = 17 when on.
    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.setBrush(isEnabled() ? QColor(Qt::white) : QColor(235, 235, 235));
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (hasFocus()) {
        painter.setPen(QPen(Theme::blue(), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track, radius, radius);
    }
}

namespace {
// One segment: the chosen one filled with the accent, the others with a light ink on a thin outline.
class SegmentButton : public QPushButton {
public:
    SegmentButton(const QString& text, bool first, bool last, QWidget* parent)
        : QPushButton(text, parent), m_first(first), m_last(last)
    {
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // Leaves 10 pixels on either side of the text and 4 above and below it.
        return QSize(metrics.horizontalAdvance(text()) + 20, metrics.height() + 8);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel inwards, the 1-pixel outline falls on whole pixels and stays inside the
        // widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        constexpr qreal radius = 5;
        QPainterPath path;
        path.addRoundedRect(r, radius, radius);
        // Square off the inner sides so the segments join into one bar.
        if (!m_first) {
            QPainterPath left;
            left.addRect(QRectF(r.left(), r.top(), radius, r.height()));
            // Uniting the shapes leaves one outline; separate shapes would have the square part's
            // inner edge stroked across the segment. A lone segment is both first and last and
            // keeps all its corners round.
            path = path.united(left);
        }
        if (!m_last) {
            QPainterPath right;
            right.addRect(QRectF(r.right() - radius, r.top(), radius, r.height()));
            path = path.united(right);
        }
        // The pressed shade applies only to a segment not chosen; the chosen one stays in the
        // accent.
        QColor fill = isChecked() ? Theme::blue() : Theme::ink(isDown() ? 0.14 : 0.06);
        if (!isEnabled()) {
            fill.setAlphaF(fill.alphaF() * 0.45f);
        }
        painter.fillPath(path, fill);
        painter.setPen(QPen(Theme::ink(0.2), 1));
        painter.drawPath(path);
        QColor text = isChecked() ? QColor(Qt::white) : palette().color(QPalette::ButtonText);
        if (!isEnabled()) {
            text.setAlphaF(0.4f);
        }
        painter.setPen(text);
        painter.drawText(rect(), Qt::AlignCenter, this->text());
    }

private:
    bool m_first;
    bool m_last;
};
} // namespace

SegmentedPicker::SegmentedPicker(const QStringList& labels, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < labels.size(); ++i) {
        auto* button = new SegmentButton(labels[i], i == 0, i == labels.size() - 1, this);
        button->setCheckable(true);
        // In a dialog, an auto-default push button could be triggered by Enter; segments must not
        // be.
        button->setAutoDefault(false);
        button->setMinimumWidth(0);
        button->setCursor(Qt::PointingHandCursor);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        layout->addWidget(button);
        // The id is the position in labels, so idClicked and checkedId give indexes without any
        // mapping.
        m_group.addButton(button, i);
    }
    m_group.setExclusive(true);
    // Only clicks are passed on, not setCurrentIndex, so an owner can update the picker from its
    // model without a loop. A click on the segment already chosen is reported too.
    connect(&m_group, &QButtonGroup::idClicked, this, &SegmentedPicker::activated);
}

void SegmentedPicker::setCurrentIndex(int index)
{
    // An index past the last label finds no button and clears the choice, just as -1 does.
    if (index >= 0 && m_group.button(index)) {
        m_group.button(index)->setChecked(true);
        return;
    }
    // An exclusive group cannot uncheck its last button: lift the rule for a moment.
    m_group.setExclusive(false);
    for (QAbstractButton* button : m_group.buttons()) {
        button->setChecked(false);
    }
    m_group.setExclusive(true);
}

int SegmentedPicker::currentIndex() const
{
    // checkedId is -1 when no segment is chosen, matching what setCurrentIndex takes to clear.
    return m_group.checkedId();
}

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent)
{
    // Ignored makes layouts disregard the hint's width, so a long text is shortened instead of
    // widening its row.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Room for a few characters around the ellipsis; the row decides the rest.
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    return {metrics.horizontalAdvance(QStringLiteral("M…M")) + margins.left() + margins.right(),
            metrics.height() + margins.top() + margins.bottom()};
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    return {metrics.horizontalAdvance(text()) + margins.left() + margins.right(),
            metrics.height() + margins.top() + margins.bottom()};
}

QString ElidedLabel::shownText() const
{
    // Measured against the current width on each call, so it follows resizing; a text that fits
    // comes back whole, and otherwise its start and end are kept.
    return QFontMetrics(font()).elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // An enabled label uses the Active group even in a window without focus, so its colour does
    // not change with activation.
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    painter.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, shownText());
}

bool ElidedLabel::event(QEvent* event)
{
    // A tooltip set by the owner goes to QLabel. Otherwise the full text appears only when it is
    // shortened, and hideText removes a tip still showing from elsewhere.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        if (isElided()) {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QLabel::event(event);
}

SettingsSection::SettingsSection(const QString& title, QWidget* parent) : QGroupBox(title, parent)
{
    m_rows = new QVBoxLayout(this);
    m_rows->setSpacing(8);
}

QLabel* SettingsSection::addRow(const QString& label, QWidget* control)
{
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(16);
    auto* text = new QLabel(label, row);
    control->setParent(row);
    // Tests one bit of the policy: Expanding and MinimumExpanding have it, while Preferred and
    // Fixed do not.
    if (control->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag) {
        // A growing control (a text field) takes what the label leaves.
        line->addWidget(text, 0, Qt::AlignVCenter);
        line->addWidget(control, 1);
    } else {
        // The label takes the room up to the control, which stands at the trailing side of its row; it
        // wraps only when the row is too narrow for it.
        text->setWordWrap(true);
        // A label 200 pixels wide may shrink to 100 before the row stops narrowing, wrapping its
        // words meanwhile.
        text->setMinimumWidth(text->fontMetrics().horizontalAdvance(label) / 2);
        line->addWidget(text, 1, Qt::AlignVCenter);
        line->addWidget(control, 0, Qt::AlignVCenter);
    }
    m_rows->addWidget(row);
    return text;
}

void SettingsSection::addWideRow(QWidget* row)
{
    row->setParent(this);
    m_rows->addWidget(row);
}

QWidget* SettingsSection::rowOf(QWidget* control) const
{
    // Stops at the ancestor that is a direct child of this section, which for a wide row is the
    // widget itself. A null control, or one outside the section, ends as null, and the callers
    // check for that.
    QWidget* row = control;
    while (row && row->parentWidget() != this) {
        row = row->parentWidget();
    }
    return row;
}

void SettingsSection::setRowVisible(QWidget* control, bool visible)
{
    if (QWidget* row = rowOf(control)) {
        row->setHidden(!visible);
    }
}

bool SettingsSection::isRowVisible(QWidget* control) const
{
    const QWidget* row = rowOf(control);
    // isHidden reads the row's own flag; isVisible would also be false while the window itself is
    // not shown.
    return row && !row->isHidden();
}

QColor secondaryText(const QWidget* widget)
{
    // The colour is computed once from the palette of the moment, so a caller that stores it does
    // not follow later palette changes.
    QColor colour = widget->palette().color(QPalette::WindowText);
    colour.setAlphaF(0.6f);
    return colour;
}

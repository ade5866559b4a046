// Switches, segmented pickers and sections of the settings forms.
#include "UI/SettingsControls.h"

#include "UI/Theme.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

// Paints the switch and segments of the settings forms and lays out their rows. Switch and
// segments keep their state in Qt's checked flag, which the painting code reads each time. An
// exclusive button group ties the segments together: a click goes through it to the picker's
// activated signal, while an index set from code changes only the checked state. A section wraps
// each control in a holder widget, adds it to its form layout and hands the text label back to the
// caller.
ToggleSwitch::ToggleSwitch(QWidget* parent, bool small) : QAbstractButton(parent), m_small(small)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const
{
    return m_small ? QSize(32, 18) : QSize(40, 22);
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // One pixel stays free on each side, which leaves room for the outer half of the 1.5 pixel
    // focus ring drawn along this same edge.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;
    QColor fill = isChecked() ? Theme::blue() : Theme::ink(0.18);
    if (!isEnabled()) {
        fill.setAlphaF(fill.alphaF() * 0.45f);
    }
    QPainterPath path;
    path.addRoundedRect(track, radius, radius);
    painter.fillPath(path, fill);
    // The knob keeps 2 pixels from the track. At 40 by 22 the track is 38 by 20 and the knob 16
    // wide, so its left edge is at 3 when off and at 39 - 2 - 16 = 21 when on.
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
    // A lone segment is both first and last and so keeps all its corners round.
    SegmentButton(const QString& text, bool first, bool last, QWidget* parent)
        : QPushButton(text, parent), m_first(first), m_last(last)
    {
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return QSize(metrics.horizontalAdvance(text()) + 20, metrics.height() + 8);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the 1 pixel outline on pixel centres, inside the widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        constexpr qreal radius = 5;
        QPainterPath path;
        path.addRoundedRect(r, radius, radius);
        // Square off the inner sides so the segments join into one bar.
        if (!m_first) {
            // A rectangle as wide as the corner radius covers both rounded corners on this side;
            // uniting the paths leaves one outline with no seam inside.
            QPainterPath left;
            left.addRect(QRectF(r.left(), r.top(), radius, r.height()));
            path = path.united(left);
        }
        if (!m_last) {
            QPainterPath right;
            right.addRect(QRectF(r.right() - radius, r.top(), radius, r.height()));
            path = path.united(right);
        }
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
        button->setAutoDefault(false);
        button->setMinimumWidth(0);
        button->setCursor(Qt::PointingHandCursor);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        layout->addWidget(button);
        // The id is the label's position, so activated() and currentIndex() both speak in indexes
        // of the list given to the constructor.
        m_group.addButton(button, i);
    }
    m_group.setExclusive(true);
    // idClicked comes from clicks only, not from setChecked, so showing a stored value through
    // setCurrentIndex does not report a user choice.
    connect(&m_group, &QButtonGroup::idClicked, this, &SegmentedPicker::activated);
}

// An index without a segment, negative or past the end, clears the choice; a valid one lets the
// exclusive group uncheck the previous segment.
void SegmentedPicker::setCurrentIndex(int index)
{
    if (index >= 0 && m_group.button(index)) {
        m_group.button(index)->setChecked(true);
        return;
    }
    // An exclusive group cannot uncheck its last button: lift the rule for a moment.
    m_group.setExclusive(false);
    for (QAbstractButton* button : m_group.buttons()) {
        button->setChecked(false);
    }
    // Turning the rule back on checks nothing by itself, so the picker stays empty until the next
    // choice.
    m_group.setExclusive(true);
}

int SegmentedPicker::currentIndex() const
{
    // The group answers -1 when no segment is checked, the same value that clears the picker.
    return m_group.checkedId();
}

SettingsSection::SettingsSection(const QString& title, QWidget* parent) : QGroupBox(title, parent)
{
    m_form = new QFormLayout(this);
    m_form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    m_form->setHorizontalSpacing(16);
    m_form->setVerticalSpacing(8);
}

QLabel* SettingsSection::addRow(const QString& label, QWidget* control)
{
    auto* text = new QLabel(label, this);
    // The control stands at the trailing side of its row.
    auto* holder = new QWidget(this);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    // The stretch takes all spare width of the holder, which pushes the control to the far side.
    row->addStretch(1);
    row->addWidget(control);
    m_form->addRow(text, holder);
    return text;
}

void SettingsSection::addWideRow(QWidget* row)
{
    // Without a label the widget spans both columns of the form.
    m_form->addRow(row);
}

QColor secondaryText(const QWidget* widget)
{
    // The colour is a copy taken from the palette at this moment, with its alpha replaced by 0.6;
    // a caller that stores it must ask again after a palette change.
    QColor colour = widget->palette().color(QPalette::WindowText);
    colour.setAlphaF(0.6f);
    return colour;
}

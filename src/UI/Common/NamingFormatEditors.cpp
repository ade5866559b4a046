// The naming-format popover and the naming tab.
#include "UI/Common/NamingFormatEditors.h"

#include "App/CaptureSession.h"
#include "UI/Common/SettingsControls.h"
#include "UI/Common/Theme.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
// Lays out one set of naming controls in two ways and keeps them bound to the session. A click
// copies the session's format, changes one field and writes the copy back; the session's
// namingFormatChanged signal then runs refresh, which sets the controls and passes new sample
// names to the virtual showSamples. The base constructor only creates and connects the controls.
// Each derived constructor places them, creates its sample labels and calls refresh last.
const QString kPrefixLabel = QStringLiteral("E / S / C / T 레이블 포함");
const QString kFormatTitle = QStringLiteral("파일 이름 형식");
const QString kSeparatorTitle = QStringLiteral("구분 기호");
const QString kDigitsTitle = QStringLiteral("자릿수");
const QString kPreviewTitle = QStringLiteral("미리보기");
// Indexed by the number of a NamingFormatEditor::Digits value, so the order must match that enum:
// cut is 3 in both.
const std::array<QString, 5> kDigitNames = {QStringLiteral("시즌"), QStringLiteral("에피소드"), QStringLiteral("씬"),
                                            QStringLiteral("컷"), QStringLiteral("테이크")};
constexpr int kPopoverWidth = 480;
constexpr int kPopoverSeparatorWidth = 185;

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    QPalette palette = line->palette();
    // A plain QFrame line is drawn in the WindowText colour, so changing that role on this widget
    // alone tints the line.
    palette.setColor(QPalette::WindowText, Theme::ink(0.12));
    line->setPalette(palette);
    return line;
}

// Returns a reference into the given format, so one mapping serves both reading in refresh and
// writing in the pickers' handlers. The format must outlive the reference.
int& digitsOf(NamingFormat& format, NamingFormatEditor::Digits field)
{
    switch (field) {
    case NamingFormatEditor::Digits::season:
        return format.seasonDigits;
    case NamingFormatEditor::Digits::episode:
        return format.episodeDigits;
    case NamingFormatEditor::Digits::scene:
        return format.sceneDigits;
    case NamingFormatEditor::Digits::cut:
        return format.cutDigits;
    case NamingFormatEditor::Digits::take:
        return format.takeDigits;
    }
    return format.takeDigits;
}

QFont monospaced(int pixelSize, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}
} // namespace

namespace NamingChoices {

const std::array<Separator, 3>& separators()
{
    static const std::array<Separator, 3> choices = {{{QStringLiteral("_  밑줄"), QStringLiteral("_")},
                                                      {QStringLiteral("-  하이픈"), QStringLiteral("-")},
                                                      {QStringLiteral(".  점"), QStringLiteral(".")}}};
    return choices;
}

const QStringList& digitLabels()
{
    static const QStringList labels = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
    return labels;
}

// Compares the whole separator text, so a longer one such as "__" matches no choice and gives -1,
// which the picker shows as no segment chosen.
int separatorIndex(const NamingFormat& format)
{
    for (size_t i = 0; i < separators().size(); ++i) {
        if (separators()[i].value == format.separator) {
            return int(i);
        }
    }
    return -1;
}

int digitIndex(int digits)
{
    // Widths 1 to 3 become indexes 0 to 2; 0 or 4 gives -1. The pickers' handlers do the reverse
    // with index + 1.
    return digits >= 1 && digits <= 3 ? digits - 1 : -1;
}

QStringList sampleNames(const NamingFormat& format)
{
    const QString extension = QStringLiteral(".mov");
    return {format.preview() + extension, format.previewWithEpisode() + extension,
            format.previewWithSeason() + extension};
}

} // namespace NamingChoices

// ---- NamingFormatEditor ----

NamingFormatEditor::NamingFormatEditor(CaptureSession& session, bool small, QWidget* parent)
    : QWidget(parent), m_session(session)
{
    QStringList separatorLabels;
    for (const auto& choice : NamingChoices::separators()) {
        separatorLabels.append(choice.label);
    }
    m_separator = new SegmentedPicker(separatorLabels, this);
    // The format is read afresh on each click, so a change made meanwhile in the other editor is
    // kept and only the separator differs.
    connect(m_separator, &SegmentedPicker::activated, this, [this](int index) {
        NamingFormat format = m_session.namingFormat();
        format.separator = NamingChoices::separators()[size_t(index)].value;
        m_session.setNamingFormat(format);
    });
    m_prefix = new ToggleSwitch(this, small);
    // clicked comes from the user's action and not from setChecked, so refresh cannot write the
    // format back into the session.
    connect(m_prefix, &QAbstractButton::clicked, this, [this](bool on) {
        NamingFormat format = m_session.namingFormat();
        format.includePrefix = on;
        m_session.setNamingFormat(format);
    });
    for (size_t i = 0; i < m_digits.size(); ++i) {
        auto* picker = new SegmentedPicker(NamingChoices::digitLabels(), this);
        // Relies on m_digits having the enum's order. The handler captures field by value because
        // it runs long after the loop has ended.
        const auto field = Digits(i);
        connect(picker, &SegmentedPicker::activated, this, [this, field](int index) {
            NamingFormat format = m_session.namingFormat();
            digitsOf(format, field) = index + 1;
            m_session.setNamingFormat(format);
        });
        m_digits[i] = picker;
    }
    // Both editors may be open at once: each follows the session's format.
    connect(&m_session, &CaptureSession::namingFormatChanged, this, &NamingFormatEditor::refresh);
}

QStringList NamingFormatEditor::shownSamples() const
{
    return m_samples;
}

void NamingFormatEditor::refresh()
{
    // A local copy, and not const because digitsOf takes a mutable reference; nothing is written
    // to the session here.
    NamingFormat format = m_session.namingFormat();
    m_separator->setCurrentIndex(NamingChoices::separatorIndex(format));
    // setChecked would emit toggled; blocking the signals keeps a mere update of the display from
    // looking like a change to listeners.
    m_prefix->blockSignals(true);
    m_prefix->setChecked(format.includePrefix);
    m_prefix->blockSignals(false);
    for (size_t i = 0; i < m_digits.size(); ++i) {
        m_digits[i]->setCurrentIndex(NamingChoices::digitIndex(digitsOf(format, Digits(i))));
    }
    // Kept so that shownSamples can report the names and the popover can show them again after a
    // palette change without asking the session.
    m_samples = NamingChoices::sampleNames(format);
    showSamples(m_samples);
}

// ---- SettingsView (popover) ----

SettingsView::SettingsView(CaptureSession& session, QWidget* parent) : NamingFormatEditor(session, true, parent)
{
    setFixedWidth(kPopoverWidth);
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* separatorRow = new QHBoxLayout;
    separatorRow->setContentsMargins(16, 12, 16, 8);
    // The leading stretch takes the spare width and pushes the control to the trailing edge; the
    // prefix and digit rows do the same.
    separatorRow->addStretch(1);
    m_separator->setFixedWidth(kPopoverSeparatorWidth);
    separatorRow->addWidget(m_separator);
    column->addLayout(separatorRow);

    auto* dividerRow = new QHBoxLayout;
    dividerRow->setContentsMargins(16, 0, 16, 0);
    dividerRow->addWidget(divider(this));
    column->addLayout(dividerRow);

    auto* prefixRow = new QHBoxLayout;
    prefixRow->setContentsMargins(16, 8, 16, 8);
    prefixRow->setSpacing(10);
    prefixRow->addStretch(1);
    prefixRow->addWidget(new QLabel(kPrefixLabel, this));
    prefixRow->addWidget(m_prefix);
    column->addLayout(prefixRow);

    auto* dividerRow2 = new QHBoxLayout;
    dividerRow2->setContentsMargins(16, 0, 16, 0);
    dividerRow2->addWidget(divider(this));
    column->addLayout(dividerRow2);

    // Two rows: season, episode, scene; then cut under episode and take under scene.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(10);
    const auto label = [this](int index) {
        auto* text = new QLabel(kDigitNames[size_t(index)], this);
        QFont font = text->font();
        font.setPixelSize(13);
        text->setFont(font);
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, secondaryText(this));
        text->setPalette(palette);
        return text;
    };
    // Each field takes two grid columns, the label in column and its picker in column + 1. Cut at
    // (1, 2) thus has its label under the episode label and its picker in column 3. The holder
    // adds 14 pixels after the picker, left out for the last field of a row.
    const auto place = [&](int row, int column, Digits field, bool last) {
        grid->addWidget(label(int(field)), row, column, Qt::AlignRight | Qt::AlignVCenter);
        auto* holder = new QWidget(this);
        auto* h = new QHBoxLayout(holder);
        h->setContentsMargins(0, 0, last ? 0 : 14, 0);
        h->addWidget(m_digits[size_t(field)]);
        grid->addWidget(holder, row, column + 1);
    };
    place(0, 0, Digits::season, false);
    place(0, 2, Digits::episode, false);
    place(0, 4, Digits::scene, true);
    place(1, 2, Digits::cut, false);
    place(1, 4, Digits::take, true);
    auto* gridRow = new QHBoxLayout;
    gridRow->setContentsMargins(16, 8, 16, 8);
    gridRow->addStretch(1);
    gridRow->addLayout(grid);
    column->addLayout(gridRow);

    // Added to the column directly, without the 16-pixel margins of the dividers above, so it
    // spans the full width.
    column->addWidget(divider(this));

    auto* samples = new QVBoxLayout;
    samples->setContentsMargins(16, 10, 16, 10);
    samples->setSpacing(6);
    // Three tags for the three names from sampleNames; showSamples pairs them by position.
    for (int i = 0; i < 3; ++i) {
        auto* tag = new SampleTag(this);
        tag->setContentsMargins(8, 4, 8, 4);
        m_tags.append(tag);
        samples->addWidget(tag, 0, Qt::AlignRight);
    }
    column->addLayout(samples);
    // Must follow the loop above, since showSamples fills only tags already in m_tags. The base
    // constructor cannot do this, as showSamples is pure virtual there.
    refresh();
}

void SettingsView::showSamples(const QStringList& names)
{
    // The font is built on every call because its weight comes from the theme and can change with
    // the palette.
    const QFont font = monospaced(13, Theme::weight(QFont::DemiBold));
    for (int i = 0; i < m_tags.size() && i < names.size(); ++i) {
        m_tags[i]->setFont(font);
        m_tags[i]->setText(names[i]);
    }
}

void SettingsView::changeEvent(QEvent* event)
{
    // The fonts are set on the child tags, whose change events go to the tags and not to this
    // widget, so the handler does not call itself again.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        showSamples(m_samples); // the weight follows the colour scheme
    }
    NamingFormatEditor::changeEvent(event);
}

void SampleTag::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    QColor fill = Theme::blue();
    fill.setAlphaF(0.1f);
    QColor stroke = Theme::blue();
    stroke.setAlphaF(0.25f);
    Theme::paintPlate(painter, rect(), 4, fill, stroke);
    // A widget can have only one active painter, so this one ends before QLabel opens its own to
    // draw the text over the plate.
    painter.end();
    QLabel::paintEvent(event);
}

// ---- NamingSettingsTab ----

NamingSettingsTab::NamingSettingsTab(CaptureSession& session, QWidget* parent) : NamingFormatEditor(session, false, parent)
{
    auto* layout = new QVBoxLayout(this);
    // Keeps the tab from being made smaller than its layout's minimum size.
    layout->setSizeConstraint(QLayout::SetMinimumSize);

    auto* format = new SettingsSection(kFormatTitle, this);
    // addRow moves the control from this widget into a row of the section, which owns it from then
    // on.
    format->addRow(kSeparatorTitle, m_separator);
    format->addRow(kPrefixLabel, m_prefix);
    layout->addWidget(format);

    auto* digits = new SettingsSection(kDigitsTitle, this);
    for (size_t i = 0; i < m_digits.size(); ++i) {
        m_digits[i]->setMinimumWidth(150);
        digits->addRow(kDigitNames[i], m_digits[i]);
    }
    layout->addWidget(digits);

    auto* preview = new SettingsSection(kPreviewTitle, this);
    for (int i = 0; i < 3; ++i) {
        auto* name = new QLabel(preview);
        name->setFont(monospaced(13, QFont::Normal));
        name->setTextInteractionFlags(Qt::TextSelectableByMouse);
        preview->addWideRow(name);
        m_names.append(name);
    }
    layout->addWidget(preview);
    layout->addStretch(1);
    refresh();
}

void NamingSettingsTab::showSamples(const QStringList& names)
{
    // Only the text changes: the font has a fixed weight set in the constructor, so this tab needs
    // no palette handler.
    for (int i = 0; i < m_names.size() && i < names.size(); ++i) {
        m_names[i]->setText(names[i]);
    }
}

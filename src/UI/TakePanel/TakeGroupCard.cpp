// The take panel's card.
#include "UI/TakePanel/TakeGroupCard.h"

#include "App/CaptureSession.h"
#include "UI/TakePanel/TakePanelIcons.h"
#include "UI/TakePanel/TakePanelLabel.h"
#include "UI/TakePanel/TakePanelStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Shows one take group and lets the operator keep, renumber or delete it through the session.
// setGroup swaps the group and rewires its signals; after that a change in the group or its takes
// runs refresh, which rereads the texts. The lower part has two pages, the action buttons and the
// number editor, and setEditing is where they switch. Typed text goes through numberEdited, which
// filters it and decides whether the apply button is enabled; apply parses the text once more and
// closes the editor only when the session accepts the number.
const QString kKeepText = QStringLiteral("유지");
const QString kRenumberText = QStringLiteral("번호 변경");
const QString kDeleteText = QStringLiteral("삭제");
const QString kCancelText = QStringLiteral("취소");
const QString kApplyText = QStringLiteral("변경");
const QString kShortTakeText = QStringLiteral("짧은 테이크");
const QString kFileMissingText = QStringLiteral("파일 없음");
const QString kFileUnreadableText = QStringLiteral("파일을 읽을 수 없음");
const QString kDot = QStringLiteral("·");

constexpr int kTitleSize = 17;
constexpr int kInfoSize = 11;
constexpr int kMarkSize = 10;
constexpr int kControlSize = 11; // the small control size
constexpr int kNumberSize = 13;
constexpr int kNumberWidth = 56;
constexpr int kIconSize = 13;

// "짧은 테이크" on an orange capsule.
class ShortTakeMark : public QWidget {
public:
    explicit ShortTakeMark(QWidget* parent) : QWidget(parent)
    {
        setFont(TakePanelStyle::font(kMarkSize, QFont::Medium));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        // Measured with the font the constructor set. A text 50 px wide and 14 px high gives a
        // mark of 62 by 16.
        const QFontMetrics metrics = fontMetrics();
        return {metrics.horizontalAdvance(kShortTakeText) + 2 * kPadX, metrics.height() + 2 * kPadY};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = TakePanelStyle::orange();
        // Only the fill is translucent; the text is drawn in the full orange over it.
        fill.setAlphaF(float(TakePanelStyle::kShortMarkFillOpacity));
        const QRectF capsule = QRectF(rect());
        const qreal radius = capsule.height() / 2;
        QPainterPath path;
        path.addRoundedRect(capsule, radius, radius);
        painter.fillPath(path, fill);
        painter.setPen(TakePanelStyle::orange());
        painter.drawText(rect(), Qt::AlignCenter, kShortTakeText);
    }

private:
    static constexpr int kPadX = 6;
    static constexpr int kPadY = 1;
};

QPushButton* smallButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFont(TakePanelStyle::font(kControlSize));
    // In a dialog an auto-default button becomes the default one when it gets the focus. Turning
    // that off leaves the role to m_apply.
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::TabFocus); // a click leaves the keyboard where it was
    return button;
}

QHBoxLayout* row(QWidget* parent)
{
    auto* layout = new QHBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    return layout;
}

} // namespace

TakeGroupCard::TakeGroupCard(CaptureSession* session, QWidget* parent) : QWidget(parent), m_session(session)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* header = new QVBoxLayout;
    header->setSpacing(3);
    m_title = new TakePanelLabel(TakePanelLabel::Tone::primary, this);
    m_title->setFont(TakePanelStyle::font(kTitleSize, QFont::Medium, true));
    m_title->setElideMiddle(true);
    header->addWidget(m_title);

    auto* info = new QHBoxLayout;
    info->setSpacing(6);
    m_cameras = new TakePanelLabel(TakePanelLabel::Tone::secondary, this);
    auto* dot = new TakePanelLabel(TakePanelLabel::Tone::secondary, this);
    m_length = new TakePanelLabel(TakePanelLabel::Tone::secondary, this);
    for (TakePanelLabel* label : {m_cameras, dot, m_length}) {
        label->setFont(TakePanelStyle::font(kInfoSize));
        info->addWidget(label, 0, Qt::AlignVCenter);
    }
    m_cameras->setElideMiddle(true); // many long camera names must not widen the panel
    dot->setText(kDot);
    m_shortMark = new ShortTakeMark(this);
    info->addWidget(m_shortMark, 0, Qt::AlignVCenter);
    info->addStretch(1);
    header->addLayout(info);
    column->addLayout(header);

    m_rows = new QStackedWidget(this);
    auto* actions = new QWidget(m_rows);
    auto* actionRow = row(actions);
    m_keep = smallButton(kKeepText, actions);
    m_renumber = smallButton(kRenumberText, actions);
    m_delete = smallButton(kDeleteText, actions);
    actionRow->addWidget(m_keep);
    actionRow->addWidget(m_renumber);
    actionRow->addStretch(1);
    actionRow->addWidget(m_delete);
    // The order of the two addWidget calls on m_rows matters: setEditing picks this page as index
    // 0 and the editor as index 1.
    m_rows->addWidget(actions);

    auto* edit = new QWidget(m_rows);
    auto* editRow = row(edit);
    m_numberLabel = new TakePanelLabel(TakePanelLabel::Tone::secondary, edit);
    m_numberLabel->setFont(TakePanelStyle::font(kNumberSize, QFont::Medium, true));
    m_numberLabel->setText(QStringLiteral("T"));
    m_numberField = new QLineEdit(edit);
    m_numberField->setFont(TakePanelStyle::font(kNumberSize, QFont::Normal, true));
    m_numberField->setFixedWidth(kNumberWidth);
    m_cancel = smallButton(kCancelText, edit);
    m_apply = smallButton(kApplyText, edit);
    m_apply->setDefault(true);
    m_apply->setEnabled(false); // until the field reads as a whole number
    editRow->addWidget(m_numberLabel, 0, Qt::AlignVCenter);
    editRow->addWidget(m_numberField, 0, Qt::AlignVCenter);
    editRow->addStretch(1);
    editRow->addWidget(m_cancel);
    editRow->addWidget(m_apply);
    m_rows->addWidget(edit);
    m_rows->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    column->addWidget(m_rows);

    // Keeping makes no call on the group itself; it only clears the session's choice of group for
    // the panel.
    connect(m_keep, &QPushButton::clicked, this, [this] { m_session->setTakePanelGroupID(std::nullopt); });
    connect(m_renumber, &QPushButton::clicked, this, &TakeGroupCard::beginEditing);
    connect(m_delete, &QPushButton::clicked, this, [this] {
        if (const TakeGroupRef group = m_group) { // the call may take the group out of the card
            m_session->deleteTakeGroup(group);
        }
    });
    connect(m_cancel, &QPushButton::clicked, this, &TakeGroupCard::cancelEditing);
    connect(m_apply, &QPushButton::clicked, this, &TakeGroupCard::apply);
    connect(m_numberField, &QLineEdit::returnPressed, this, &TakeGroupCard::apply);
    connect(m_numberField, &QLineEdit::textChanged, this, &TakeGroupCard::numberEdited);

    updateColours();
    refresh();
}

// The same group given again only refreshes, so a number being typed survives. Another group, or
// null, closes the editor and empties the field, so a number typed for one group cannot be applied
// to the next.
void TakeGroupCard::setGroup(const TakeGroupRef& group)
{
    const bool another = group != m_group;
    if (another) {
        setEditing(false);
        // Emptying the field runs numberEdited, which also disables m_apply.
        m_numberField->clear();
        m_group = group;
        watchTakes();
    }
    refresh();
}

// Runs again whenever the list of takes changes, so new takes are followed and removed ones are
// not. The takesChanged lambda drops its own connection while it runs; Qt keeps the running slot
// alive until it returns. With no group, no connection is left.
void TakeGroupCard::watchTakes()
{
    for (const QMetaObject::Connection& connection : m_takeConnections) {
        disconnect(connection);
    }
    m_takeConnections.clear();
    if (!m_group) {
        return;
    }
    m_takeConnections.append(connect(m_group.get(), &TakeGroup::takesChanged, this, [this] {
        watchTakes();
        refresh();
    }));
    // A slate renames a take, a finished recording writes its length: the title and length follow.
    for (const TakeRef& take : m_group->takes()) {
        for (auto signal : {&Take::durationFramesChanged, &Take::detectedSlateNameChanged, &Take::renamedFileURLChanged,
                            &Take::isClosedChanged, &Take::fileChanged}) {
            m_takeConnections.append(connect(take.get(), signal, this, &TakeGroupCard::refresh));
        }
    }
}

QString TakeGroupCard::number() const
{
    return m_numberField->text();
}

// Leaves the number field and the current page alone, so it may run at any moment while the
// operator types.
void TakeGroupCard::refresh()
{
    if (!m_group) {
        m_title->setText({});
        m_cameras->setText({});
        m_length->setText({});
        m_shortMark->hide();
        m_renumber->setEnabled(false);
        return;
    }
    const TakeGroup& group = *m_group;
    m_title->setText(m_session->title(group));
    m_cameras->setText(m_session->cameras(group));
    m_length->setText(lengthText(*m_session, group));
    m_shortMark->setVisible(m_session->isShort(group));
    const QList<TakeRef>& takes = group.takes();
    // The check for an empty list is needed because all_of is true for one. A single take without
    // naming parts or a take number disables renumbering for the whole group.
    m_renumber->setEnabled(!takes.isEmpty() && std::all_of(takes.begin(), takes.end(), [](const TakeRef& take) {
        return take->namingParts && take->takeNumber;
    }));
}

void TakeGroupCard::beginEditing()
{
    const QList<TakeRef> takes = m_group ? m_group->takes() : QList<TakeRef>();
    // The first take's number stands for the whole group; without takes, or without a number on
    // the first, the editor starts at 1.
    const qint64 first = !takes.isEmpty() && takes.first()->takeNumber ? *takes.first()->takeNumber : 1;
    // At least two digits: 7 is offered as "07", 123 as "123". Setting the text runs numberEdited,
    // which enables m_apply for such a value.
    m_numberField->setText(QString::asprintf("%02lld", static_cast<long long>(first)));
    setEditing(true);
    // One turn later, once the edit row is on screen.
    QTimer::singleShot(0, m_numberField, [field = m_numberField] {
        if (field->isVisible()) {
            field->setFocus(Qt::OtherFocusReason);
            field->selectAll();
        }
    });
}

void TakeGroupCard::cancelEditing()
{
    setEditing(false);
}

void TakeGroupCard::apply()
{
    // The return key reaches this directly, whatever the state of the apply button, so every
    // condition is checked here again. After the editor has closed, a further call does nothing.
    if (!m_editing || !m_group) {
        return;
    }
    const QString text = number();
    if (text.isEmpty()) {
        return;
    }
    const std::optional<qint64> value = wholeNumber(text);
    if (!value) {
        return;
    }
    const TakeGroupRef group = m_group;
    // The local reference keeps the group alive during the call, which may put another group into
    // the card. In that case setGroup has already closed the editor. When the session refuses the
    // number, the editor stays open with the text as typed.
    if (m_session->renumberTakeGroup(group, *value) && group == m_group) {
        setEditing(false);
    }
}

// The early return means editingChanged is emitted only for a real change, however often the
// editor is told to close.
void TakeGroupCard::setEditing(bool editing)
{
    if (editing == m_editing) {
        return;
    }
    m_editing = editing;
    // Done before the page switches: Qt passes the focus of a widget being hidden on to the next
    // one in the tab order, which would be some other control.
    if (!editing && m_numberField->hasFocus()) {
        m_numberField->clearFocus();
    }
    m_rows->setCurrentIndex(editing ? 1 : 0);
    emit editingChanged(editing);
}

void TakeGroupCard::numberEdited(const QString& text)
{
    const QString filtered = filterNumber(text);
    if (filtered != text) {
        // "12a" becomes "12". The nested call sets the state of m_apply, so this one has nothing
        // left to do.
        m_numberField->setText(filtered); // comes back here once with nothing left to filter
        return;
    }
    // The filter lets through more than wholeNumber reads: "½" stays in the field but leaves
    // m_apply disabled, as an empty field does.
    m_apply->setEnabled(wholeNumber(text).has_value());
}

// Gives the duration first, then a note for each take whose file is not written. Two takes, one
// written with 65 s in total and one missing from camera A, read "1:05 · A 파일 없음". The camera is
// named only when there is more than one take. RecentTakeRow shows the same text, so a change here
// appears in both places.
QString TakeGroupCard::lengthText(const CaptureSession& session, const TakeGroup& group)
{
    const QList<TakeRef>& takes = group.takes();
    QStringList parts;
    // A group without takes still gets a duration, so the text is never empty. If no take has a
    // written file, the duration is left out and only the notes remain.
    if (takes.isEmpty() || std::any_of(takes.begin(), takes.end(), [](const TakeRef& t) { return t->file() == TakeFile::Written; })) {
        parts.append(duration(session.seconds(group)));
    }
    for (const TakeRef& take : takes) {
        if (take->file() == TakeFile::Written) {
            continue;
        }
        const QString text = take->file() == TakeFile::Missing ? kFileMissingText : kFileUnreadableText;
        parts.append(takes.size() > 1 ? take->cameraName + QLatin1Char(' ') + text : text);
    }
    return parts.join(QStringLiteral(" ") + kDot + QStringLiteral(" "));
}

QString TakeGroupCard::duration(double seconds)
{
    // Rounded before it is split, so the seconds never read 60: 59.5 gives "1:00", 3599.5 gives
    // "1:00:00" and 3661 gives "1:01:01".
    const long long n = std::llround(seconds); // halves away from zero
    if (n < 3600) {
        return QString::asprintf("%lld:%02lld", n / 60, n % 60);
    }
    return QString::asprintf("%lld:%02lld:%02lld", n / 3600, (n / 60) % 60, n % 60);
}

QString TakeGroupCard::filterNumber(const QString& text)
{
    QString kept;
    int count = 0;
    // Goes by whole code points, since a digit outside the basic plane takes two QChars and must
    // not be split. For the same reason the limit is kept with count and not with the length of
    // kept.
    for (const char32_t c : text.toUcs4()) {
        if (count == kMaxNumberLength) {
            break;
        }
        if (QChar::isNumber(c)) { // decimal digits, letter numbers and other numbers, of any script
            kept.append(QString::fromUcs4(&c, 1));
            ++count;
        }
    }
    return kept;
}

// Accepts ASCII digits with an optional sign and nothing else, so digits of other scripts that
// filterNumber keeps give no value. Leading zeros are fine: "007" is 7.
std::optional<qint64> TakeGroupCard::wholeNumber(const QString& text)
{
    // QString::toLongLong alone would accept surrounding spaces.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
    if (!pattern.match(text).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    // The pattern sets no limit on length; a number beyond 64 bits, such as 9223372036854775808,
    // fails here through ok and gives no value.
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

void TakeGroupCard::updateColours()
{
    const QColor red = TakePanelStyle::red();
    const QColor dimmed = Theme::ink(TakePanelStyle::kDisabledSymbolOpacity);
    QPalette palette = m_delete->palette();
    // Red is set only for the active and inactive groups, so a disabled button keeps its usual
    // dimmed text. The palette starts as a copy of the button's own, which leaves its other
    // colours as they are.
    palette.setColor(QPalette::Active, QPalette::ButtonText, red);
    palette.setColor(QPalette::Inactive, QPalette::ButtonText, red);
    m_delete->setPalette(palette);
    m_delete->setIcon(TakePanelIcons::icon(TakePanelIcons::Symbol::trash, red, dimmed, kIconSize));
    m_delete->setIconSize(QSize(kIconSize, kIconSize));
}

void TakeGroupCard::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        updateColours(); // sets the palette of a child only, so this does not come back here
    }
    QWidget::changeEvent(event);
}

// The take panel's content.
#include "UI/TakePanel/TakePanelView.h"

#include "App/CaptureSession.h"
#include "UI/TakePanel/RecentTakeRow.h"
#include "UI/TakePanel/TakeGroupCard.h"
#include "UI/TakePanel/TakePanelIcons.h"
#include "UI/TakePanel/TakePanelStyle.h"

#include <QAbstractButton>
#include <QFrame>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace {

// Shows one take group as a card and the other recent ones as rows under a toggle that slides them
// open and shut. The session's signals all lead to refresh, which reads the groups and the chosen
// id anew, hands the card its group and matches the rows to the rest, reusing rows by group id.
// Clicks on the toggle go through setShowRecent to animateRows, which moves the maximum height of
// the box around the rows. Both paths meet in m_showRecent and the box's visibility, so refresh
// leaves that visibility alone while the animation runs.
constexpr int kToggleTextSize = 11;
constexpr double kEdgeOpacity = 0.15; // the hairline that sets the floating panel off what lies under it
constexpr int kChevronSize = 9;
constexpr int kToggleSpacing = 5;
// Ends in a space because refresh appends the number of rows to it.
const QString kRecentText = QStringLiteral("최근 테이크 ");

// "› 최근 테이크 3" across the whole width, all of it dimmed; the whole rectangle takes the click.
class RecentToggle : public QAbstractButton {
public:
    explicit RecentToggle(QWidget* parent) : QAbstractButton(parent)
    {
        setFont(TakePanelStyle::font(kToggleTextSize));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }
    void setOpen(bool open)
    {
        m_open = open;
        update();
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics = fontMetrics();
        // Chevron, gap and text side by side: a text 60 wide asks for 9 + 5 + 60 = 74. The height
        // is the taller of text and chevron plus 2, so 15 high text gives 17.
        return {kChevronSize + kToggleSpacing + metrics.horizontalAdvance(text()),
                qMax(metrics.height(), kChevronSize) + 2};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QColor colour = TakePanelStyle::secondary();
        const QIcon chevron = TakePanelIcons::icon(
            m_open ? TakePanelIcons::Symbol::chevronDown : TakePanelIcons::Symbol::chevronRight, colour, colour,
            kChevronSize);
        const int y = (height() - kChevronSize) / 2;
        chevron.paint(&painter, QRect(0, y, kChevronSize, kChevronSize));
        painter.setPen(colour);
        painter.drawText(QRect(kChevronSize + kToggleSpacing, 0, width() - kChevronSize - kToggleSpacing, height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    bool m_open = false;
};

} // namespace

TakePanelView::TakePanelView(CaptureSession* session, QWidget* parent) : QWidget(parent), m_session(session)
{
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);

    m_card = new TakeGroupCard(session, this);
    column->addWidget(m_card);

    m_divider = new QFrame(this);
    m_divider->setFrameShape(QFrame::HLine);
    m_divider->setFrameShadow(QFrame::Plain);
    m_divider->setForegroundRole(QPalette::Mid);
    column->addWidget(m_divider);

    auto* toggle = new RecentToggle(this);
    m_toggle = toggle;
    column->addWidget(m_toggle);

    m_rowsBox = new QWidget(this);
    m_rowsLayout = new QVBoxLayout(m_rowsBox);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(4);
    m_rowsBox->hide();
    column->addWidget(m_rowsBox);
    column->addStretch(1);

    m_rowsAnimation = new QPropertyAnimation(m_rowsBox, "maximumHeight", this);
    m_rowsAnimation->setDuration(kToggleMs);
    m_rowsAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_rowsAnimation, &QPropertyAnimation::finished, this, [this] {
        if (m_showRecent) {
            m_rowsBox->setMaximumHeight(QWIDGETSIZE_MAX); // rows that come later are not cut off
        } else {
            // At height 0 a visible box would still cost the column its spacing of 12; a hidden
            // one is left out of the layout.
            m_rowsBox->hide();
        }
    });

    connect(m_toggle, &QAbstractButton::clicked, this, [this] { setShowRecent(!m_showRecent); });
    connect(m_card, &TakeGroupCard::editingChanged, this, &TakePanelView::editingChanged);
    connect(session, &CaptureSession::takeGroupsChanged, this, &TakePanelView::refresh);
    connect(session, &CaptureSession::takePanelGroupIDChanged, this, &TakePanelView::refresh);
    connect(session, &CaptureSession::changed, this, &TakePanelView::refresh);
    // Has to come last: it uses the card, divider, toggle, rows layout and animation made above.
    refresh();
}

void TakePanelView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(Theme::ink(kEdgeOpacity));
    // An outline one pixel wide covers one pixel more than its rectangle's size, so 340 wide is
    // drawn as 339 to keep the right and bottom edges inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

TakeGroupRef TakePanelView::current(const QList<TakeGroupRef>& groups, const std::optional<QUuid>& id)
{
    if (!id) {
        return nullptr;
    }
    // Each entry is dereferenced unchecked, here and in recent, so the list must hold no null
    // groups.
    const auto found =
        std::find_if(groups.begin(), groups.end(), [&](const TakeGroupRef& group) { return group->id == *id; });
    return found == groups.end() ? nullptr : *found;
}

QList<TakeGroupRef> TakePanelView::recent(const QList<TakeGroupRef>& groups, const std::optional<QUuid>& id)
{
    QList<TakeGroupRef> result;
    for (const TakeGroupRef& group : groups) {
        // With seven groups and the first one on the card, the second to sixth are taken and the
        // loop stops at the seventh. Without an id the first five are taken.
        if (result.size() == kMaxRecent) {
            break;
        }
        if (!id || group->id != *id) {
            result.append(group);
        }
    }
    return result;
}

QList<RecentTakeRow*> TakePanelView::rows() const
{
    QList<RecentTakeRow*> result;
    for (int i = 0; i < m_rowsLayout->count(); ++i) {
        // Read from the layout rather than m_rows, since a hash has no order; refresh keeps the
        // layout in the order of the groups.
        if (auto* row = qobject_cast<RecentTakeRow*>(m_rowsLayout->itemAt(i)->widget())) {
            result.append(row);
        }
    }
    return result;
}

void TakePanelView::setShowRecent(bool show)
{
    if (show == m_showRecent) {
        return;
    }
    m_showRecent = show;
    // The cast holds because the constructor puts a RecentToggle into m_toggle.
    static_cast<RecentToggle*>(m_toggle)->setOpen(show);
    animateRows(show);
}

void TakePanelView::animateRows(bool open)
{
    // Stopping a run before its end does not emit finished, so the handler that hides the box or
    // lifts its height limit does not act on the interrupted run.
    m_rowsAnimation->stop();
    const int full = m_rowsLayout->sizeHint().height();
    // Starts from the height on screen, so a click during a run turns it around without a jump:
    // closing at 60 of 200 runs from 60 to 0. A box that is not visible starts at 0.
    const int from = m_rowsBox->isVisible() ? qMin(m_rowsBox->height(), full) : 0;
    m_rowsAnimation->setStartValue(from);
    m_rowsAnimation->setEndValue(open ? full : 0);
    if (open) {
        // The limit is set before the box is shown; otherwise it could appear at its old limit
        // before the first step.
        m_rowsBox->setMaximumHeight(from);
        m_rowsBox->setVisible(!m_rows.isEmpty());
    }
    m_rowsAnimation->start();
}

void TakePanelView::refresh()
{
    const QList<TakeGroupRef>& groups = m_session->takeGroups();
    const std::optional<QUuid> id = m_session->takePanelGroupID();
    const TakeGroupRef shown = current(groups, id);
    m_card->setGroup(shown);
    m_card->setVisible(bool(shown));

    const QList<TakeGroupRef> others = recent(groups, id);
    QHash<QUuid, RecentTakeRow*> kept;
    for (int i = 0; i < others.size(); ++i) {
        const TakeGroupRef& group = others[i];
        // take removes the entry from m_rows, so what is left there after the loop are the rows
        // whose group has dropped out of the list. It gives null for a group that has no row yet.
        RecentTakeRow* row = m_rows.take(group->id);
        if (!row) {
            row = new RecentTakeRow(m_session, group, m_rowsBox);
        }
        // Positions 0 to i - 1 are already settled, so inserting at i yields the order of others
        // and pushes departing rows behind.
        m_rowsLayout->insertWidget(i, row); // moves a row that is there already
        row->show();
        kept.insert(group->id, row);
    }
    for (RecentTakeRow* gone : std::as_const(m_rows)) {
        // Later: its own button may be what called us.
        m_rowsLayout->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
    m_rows = kept;

    const bool anyRecent = !others.isEmpty();
    m_divider->setVisible(anyRecent);
    m_toggle->setVisible(anyRecent);
    m_toggle->setText(kRecentText + QString::number(others.size()));
    // setShowRecent clears m_showRecent before the closing run starts, so setting the visibility
    // here during that run would hide the box at once and cut the movement short.
    if (m_rowsAnimation->state() != QAbstractAnimation::Running) {
        m_rowsBox->setVisible(anyRecent && m_showRecent);
    }
}

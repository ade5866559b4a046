// A row of the take panel's recent list.
#include "UI/TakePanel/RecentTakeRow.h"

#include "App/CaptureSession.h"
#include "UI/TakePanel/TakeGroupCard.h"
#include "UI/TakePanel/TakePanelIcons.h"
#include "UI/TakePanel/TakePanelLabel.h"
#include "UI/TakePanel/TakePanelStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Shows one take group as two lines of text and two buttons that hand their work to the session.
// The constructor builds the widgets, then watchTakes connects the group and its takes to refresh,
// which rereads texts and enabled states from scratch. When the list of takes changes, the
// connections are made anew before the refresh. Colours follow a separate path, through
// changeEvent and updateColours.
constexpr int kTitleSize = 12;
constexpr int kDetailSize = 10;
constexpr int kIconSize = 14;
const QString kShowName = QStringLiteral("보기");
const QString kTrashName = QStringLiteral("삭제");

QToolButton* borderless(const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setAccessibleName(name); // the symbol's meaning for screen readers
    // A click on the symbol leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(QSize(kIconSize, kIconSize));
    return button;
}

} // namespace

RecentTakeRow::RecentTakeRow(CaptureSession* session, const TakeGroupRef& group, QWidget* parent)
    : QWidget(parent), m_session(session), m_group(group)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 3, 0, 3);
    layout->setSpacing(8);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_title = new TakePanelLabel(TakePanelLabel::Tone::primary, this);
    m_title->setFont(TakePanelStyle::font(kTitleSize, QFont::Normal, true));
    m_title->setElideMiddle(true);
    m_detail = new TakePanelLabel(TakePanelLabel::Tone::secondary, this);
    m_detail->setFont(TakePanelStyle::font(kDetailSize));
    m_detail->setElideMiddle(true);
    texts->addWidget(m_title);
    texts->addWidget(m_detail);
    // The texts take all the spare width, which keeps the buttons at the right edge.
    layout->addLayout(texts, 1);

    m_show = borderless(kShowName, this);
    m_trash = borderless(kTrashName, this);
    layout->addWidget(m_show, 0, Qt::AlignVCenter);
    layout->addWidget(m_trash, 0, Qt::AlignVCenter);

    connect(m_show, &QToolButton::clicked, this, [this] { m_session->setTakePanelGroupID(m_group->id); });
    connect(m_trash, &QToolButton::clicked, this, [this] {
        const TakeGroupRef group = m_group; // the call may remove this row
        m_session->deleteTakeGroup(group);
    });

    updateColours();
    watchTakes();
    refresh();
}

// Drops every old connection before connecting again: otherwise a take that stays in the group
// would run refresh once more after each change of the list, and a removed take would still reach
// this row.
void RecentTakeRow::watchTakes()
{
    for (const QMetaObject::Connection& connection : m_takeConnections) {
        disconnect(connection);
    }
    m_takeConnections.clear();
    m_takeConnections.append(connect(m_group.get(), &TakeGroup::takesChanged, this, [this] {
        watchTakes();
        refresh();
    }));
    for (const TakeRef& take : m_group->takes()) {
        for (auto signal : {&Take::durationFramesChanged, &Take::detectedSlateNameChanged, &Take::renamedFileURLChanged,
                            &Take::isClosedChanged, &Take::fileChanged}) {
            m_takeConnections.append(connect(take.get(), signal, this, &RecentTakeRow::refresh));
        }
    }
}

void RecentTakeRow::refresh()
{
    const TakeGroup& group = *m_group;
    m_title->setText(m_session->title(group));
    m_detail->setText(m_session->cameras(group) + QStringLiteral(" · ") +
                      TakeGroupCard::lengthText(*m_session, group));
    // Neither shown nor deleted while one of its takes still records.
    const QList<TakeRef>& takes = group.takes();
    // One open take among several disables both buttons. isClosedChanged is among the watched
    // signals, so they come back when the last take closes. For a group without takes all_of is
    // true and both stay enabled.
    const bool closed = std::all_of(takes.begin(), takes.end(), [](const TakeRef& take) { return take->isClosed(); });
    m_show->setEnabled(closed);
    m_trash->setEnabled(closed);
}

// The icons are made with their colours fixed in them, so a change of palette has to make them
// again.
void RecentTakeRow::updateColours()
{
    const QColor dimmed = Theme::ink(TakePanelStyle::kDisabledSymbolOpacity);
    m_show->setIcon(TakePanelIcons::icon(TakePanelIcons::Symbol::pencil, Theme::ink(TakePanelStyle::kSymbolOpacity), dimmed, kIconSize));
    m_trash->setIcon(TakePanelIcons::icon(TakePanelIcons::Symbol::trash, TakePanelStyle::red(), dimmed, kIconSize));
}

void RecentTakeRow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        updateColours();
    }
    QWidget::changeEvent(event);
}

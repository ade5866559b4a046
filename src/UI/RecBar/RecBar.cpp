// The record bar: its frame, width tracking, centre cluster and right group.
#include "UI/RecBar/RecBar.h"

#include "App/CaptureSession.h"
#include "Capture/CaptureChannel.h"
#include "UI/Common/Theme.h"
#include "UI/RecBar/BarControls.h"
#include "UI/RecBar/RecBarNaming.h"
#include "UI/RecBar/RecButton.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// Builds a bar of three parts, a naming group on the left, a chip and the round record button in
// the centre and glyph buttons on the right, and connects them to the session. The parts are
// placed by hand: followWidth() sets the labels for the current width, then layoutContent()
// divides the width and ends in placeRecButton(). The record button may be a child of the bar's
// parent, so the bar has to move, show and delete it itself. A click on that button and a press
// caught by the settings popup both trigger the same m_recordAll action.
const QString kChangeFolderText = QStringLiteral("폴더 변경");
const QString kOpenFolderText = QStringLiteral("파일 관리자에서 열기");
const QString kNoCameraText = QStringLiteral("카메라 없음");
// The margin lies on both outer sides of the centre cluster, the spacing between the circle and
// the box on either side of it.
constexpr int kCentreMargin = 16;
constexpr int kCentreSpacing = 10;

// A vertical rule inset 7 pixels from the bar's top and bottom.
class BarRule : public QWidget {
public:
    // Nine pixels wide with the line at x = 4, which leaves four clear pixels on each side.
    explicit BarRule(QWidget* parent) : QWidget(parent) { setFixedWidth(9); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(4, 7, 1, height() - 14), Theme::ink(0.2));
    }
};
} // namespace

// followWidth() uses the child widgets without null checks, so it runs, directly or through the
// session's signals, only after all of them are made.
RecBar::RecBar(CaptureSession* session, QAction* recordAll, QWidget* parent) : QWidget(parent), m_session(session)
{
    setFixedHeight(kHeight);
    // Qt no longer clears the background before a paint, so paintEvent() has to fill the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);

    m_recordAll = recordAll;
    // Only an action made here gets its shortcut and handler here; one passed in keeps those its
    // owner gave it.
    if (!m_recordAll) {
        m_recordAll = new QAction(this);
        m_recordAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
        // A held key would otherwise switch recording on and off repeatedly.
        m_recordAll->setAutoRepeat(false);
        connect(m_recordAll, &QAction::triggered, this, [this] {
            if (m_session) {
                m_session->toggleAllRecording();
            }
        });
        addAction(m_recordAll);
    }

    // Left slot.
    m_left = new QWidget(this);
    auto* leftLayout = new QHBoxLayout(m_left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    m_naming = new RecBarNamingGroup(session, m_left);
    leftLayout->addWidget(m_naming);
    // As actions of the bar, the naming keys are also among those setSettingsShown() hands to the
    // popup.
    addActions(m_naming->actions());
    connect(m_naming, &RecBarNamingGroup::editingDone, this, &RecBar::clearFocus);

    // Centre: the auto-record chip at the right edge of its box; the button itself is placed by hand.
    m_autoChip = new ChipButton(QStringLiteral("자동녹화"), barFont(10, Theme::weight(QFont::DemiBold), true),
                                QMargins(8, 2, 8, 2), [this] {
                                    // Without a session the chip takes the look of the switch
                                    // being off.
                                    const ChipStyle style = ChipStyle::make(m_session && m_session->isAutoTrigger(),
                                                                            Theme::blue(), Theme::ink(0.6),
                                                                            Theme::ink(0.3), 5);
                                    return ChipLook{style.text, style.fill, style.stroke, style.radius};
                                });
    m_autoChip->setParent(this);
    connect(m_autoChip, &QAbstractButton::clicked, this, [this] {
        if (m_session) {
            m_session->setIsAutoTrigger(!m_session->isAutoTrigger());
        }
    });
    auto* autoKey = new QAction(this);
    autoKey->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    autoKey->setAutoRepeat(false); // held, it flips the switch once
    // The key goes through click(), so key and mouse share one handler.
    connect(autoKey, &QAction::triggered, m_autoChip, &QAbstractButton::click);
    addAction(autoKey);

    // A child widget is clipped to its parent, and the circle rises above the bar, so the button
    // is made a child of the bar's parent where there is one.
    m_recButton = new RecButton(session, parent ? parent : this);
    connect(m_recButton, &QAbstractButton::clicked, m_recordAll, &QAction::trigger);

    // Right group.
    m_right = new QWidget(this);
    auto* right = new QHBoxLayout(m_right);
    right->setContentsMargins(0, 0, 16, 0);
    right->setSpacing(0);
    const auto plate = [] { return GlyphButton::Look{Theme::ink(0.72), Theme::ink(0.09), Qt::transparent, 5}; };
    m_cameraMenu = new GlyphButton(Glyph::Kind::camera, 10, QMargins(7, 2, 7, 2), [] {
        return GlyphButton::Look{Theme::ink(0.75), Theme::ink(0.09), Theme::ink(0.18), 4};
    });
    connect(m_cameraMenu, &QAbstractButton::clicked, this, &RecBar::openCameraMenu);
    m_changeFolder = new GlyphButton(Glyph::Kind::folderPlus, 14, QMargins(9, 3, 9, 3), plate);
    m_changeFolder->setToolTip(kChangeFolderText);
    connect(m_changeFolder, &QAbstractButton::clicked, this, [this] {
        if (m_session) {
            m_session->changeOutputFolder();
        }
    });
    auto* folderKey = new QAction(this);
    folderKey->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    connect(folderKey, &QAction::triggered, m_changeFolder, &QAbstractButton::click);
    addAction(folderKey);
    m_openFolder = new GlyphButton(Glyph::Kind::folder, 14, QMargins(9, 3, 9, 3), plate);
    m_openFolder->setToolTip(kOpenFolderText);
    connect(m_openFolder, &QAbstractButton::clicked, this, [this] {
        if (m_session) {
            // fromLocalFile() keeps characters such as # in the path from being read as URL
            // syntax.
            QDesktopServices::openUrl(QUrl::fromLocalFile(m_session->outputFolder()));
        }
    });
    // The look depends on whether the popover is visible, which the gear is not told about; the
    // places that open or close the popover therefore call update() on it.
    m_gear = new GlyphButton(Glyph::Kind::gear, 17, QMargins(9, 3, 9, 3), [this] {
        const bool shown = isSettingsShown();
        return GlyphButton::Look{Theme::ink(shown ? 0.9 : 0.72), Theme::ink(shown ? 0.18 : 0.09), Qt::transparent, 5};
    });
    connect(m_gear, &QAbstractButton::clicked, this, [this] { setSettingsShown(!isSettingsShown()); });

    // Takes up the spare width when the group is wider than its buttons need, keeping them at the
    // right end.
    right->addStretch(1);
    right->addSpacing(4);
    right->addWidget(m_cameraMenu, 0, Qt::AlignVCenter);
    right->addSpacing(4);
    right->addWidget(new BarRule(m_right));
    right->addSpacing(4);
    right->addWidget(m_changeFolder, 0, Qt::AlignVCenter);
    right->addSpacing(8);
    right->addWidget(m_openFolder, 0, Qt::AlignVCenter);
    right->addSpacing(4);
    right->addWidget(m_gear, 0, Qt::AlignVCenter);
    for (QWidget* w : {static_cast<QWidget*>(m_cameraMenu), static_cast<QWidget*>(m_changeFolder),
                       static_cast<QWidget*>(m_openFolder), static_cast<QWidget*>(m_gear)}) {
        w->setParent(m_right);
    }

    if (m_session) {
        // A change of channels can alter the length of the camera count and with it the width the
        // right group needs, so the layout is done again and not just the painting.
        const auto refresh = [this] {
            followWidth();
            update();
            m_autoChip->update();
        };
        connect(m_session, &CaptureSession::channelsChanged, this, refresh);
        connect(m_session, &CaptureSession::visibleChannelIDsChanged, this, refresh);
        // The chip's text and size stay the same when the switch flips, so a repaint is enough.
        connect(m_session, &CaptureSession::isAutoTriggerChanged, m_autoChip, qOverload<>(&QWidget::update));
    }
    followWidth();
}

RecBar::~RecBar()
{
    // A button that belongs to the bar's parent would outlive the bar; one that is the bar's own
    // child is left to Qt's deletion of children.
    if (m_recButton && m_recButton->parent() != this) {
        delete m_recButton;
    }
}

QString RecBar::cameraCount(int shown, int all)
{
    // With no channels the text is a dash instead of "0/0"; three shown of four gives "3/4".
    if (all == 0) {
        return QStringLiteral("—");
    }
    return QStringLiteral("%1/%2").arg(shown).arg(all);
}

QString RecBar::cameraCountText() const
{
    if (!m_session) {
        return cameraCount(0, 0);
    }
    int shown = 0;
    for (const auto& channel : m_session->channels()) {
        // Counts channels whose id is in the visible set, not the size of the set, so an id
        // without a channel cannot push the first number above the second.
        shown += m_session->visibleChannelIDs().contains(channel->id) ? 1 : 0;
    }
    return cameraCount(shown, int(m_session->channels().size()));
}

QString RecBar::camLabel(const QString& cameraName, int index)
{
    // The index counts from zero: index 0 without a name gives "CAM 1", while the name "A" gives
    // "CAM A" at any index.
    return QStringLiteral("CAM ") + (cameraName.isEmpty() ? QString::number(index + 1) : cameraName);
}

// Builds the menu from the present channels, so its ticks are right at opening but do not follow
// later changes. With no channel it holds a single disabled entry.
QMenu* RecBar::buildCameraMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    if (!m_session || m_session->channels().isEmpty()) {
        menu->addAction(kNoCameraText)->setEnabled(false);
        return menu;
    }
    for (const auto& channel : m_session->channels()) {
        QAction* item = menu->addAction(camLabel(channel->cameraName(), channel->index));
        item->setCheckable(true);
        // Set before the connection below, so the initial tick does not call setVisibility().
        item->setChecked(m_session->visibleChannelIDs().contains(channel->id));
        // The id is copied because the handler runs later, when the channel may be gone.
        const QUuid id = channel->id;
        connect(item, &QAction::toggled, this, [this, id](bool on) {
            if (m_session) {
                m_session->setVisibility(on, id);
            }
        });
    }
    return menu;
}

void RecBar::openCameraMenu()
{
    QMenu* menu = buildCameraMenu(this);
    // popup() returns while the menu is still open, so the menu deletes itself on closing; each
    // opening builds a new one.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QSize size = menu->sizeHint();
    // Shifting up by the menu's own height puts its bottom edge at the top of the button.
    const QPoint above = m_cameraMenu->mapToGlobal(QPoint(0, -size.height()));
    menu->popup(above);
}

void RecBar::setSettingsViewFactory(std::function<QWidget*(QWidget*)> factory)
{
    // The factory is called anew at each showing with the popover as its argument, so a new
    // factory takes effect from the next showing.
    m_settingsFactory = std::move(factory);
}

bool RecBar::isSettingsShown() const
{
    // A closed popover exists for a while until its deferred deletion, so the pointer alone does
    // not tell whether the settings are shown.
    return m_popover && m_popover->isVisible();
}

void RecBar::setSettingsShown(bool shown)
{
    // Past this check a request to hide means that a visible popover exists, so close() below
    // needs no null check.
    if (shown == isSettingsShown()) {
        return;
    }
    if (!shown) {
        m_popover->close();
        return;
    }
    auto* popover = new QFrame(this, Qt::Popup);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(popover);
    layout->setContentsMargins(12, 12, 12, 12);
    if (m_settingsFactory) {
        layout->addWidget(m_settingsFactory(popover));
    } else {
        popover->setMinimumSize(280, 120);
    }
    // The position below is reckoned from the popover's size, which has to be settled first. A 300
    // × 200 popover at a gear whose top right corner is (1200, 760) goes to (900, 556).
    popover->adjustSize();
    // Above the gear, its right edge at the gear's, inside the screen.
    const QPoint gearTopRight = m_gear->mapToGlobal(QPoint(m_gear->width(), 0));
    popover->move(gearTopRight.x() - popover->width(), gearTopRight.y() - popover->height() - 4);
    m_popover = popover;
    // A popup takes the keyboard: the bar's keys go with it, so that Shift+Ctrl+R and the naming keys
    // still act (the menu's keys, Ctrl+R among them, act from any window anyway). A press on REC outside
    // it records at once instead of only closing it.
    popover->addActions(actions());
    // m_popover is already set at this point, as eventFilter() recognises the popover by comparing
    // with it.
    popover->installEventFilter(this);
    // Clicking outside closes the popup: the gear follows.
    connect(popover, &QObject::destroyed, m_gear, qOverload<>(&QWidget::update));
    popover->show();
    // Comes after show(), since the gear's look asks whether the popover is visible.
    m_gear->update();
}

bool RecBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_popover && event->type() == QEvent::Hide) {
        // Closed, though not yet deleted (a dialog opened over it runs its own loop): the gear looks closed.
        m_gear->update();
    }
    if (watched == m_popover && event->type() == QEvent::MouseButtonPress) {
        // The popup grabs the mouse: a press outside it comes here too. A press inside it, where it lies
        // over the circle on a narrow window, is the popover's own.
        auto* press = static_cast<QMouseEvent*>(event);
        // The press position is relative to the popover, so it is compared with the popover's own
        // rectangle; for the record button it is converted through global coordinates.
        const bool outside = !m_popover->rect().contains(press->position().toPoint());
        const QPoint onButton = m_recButton->mapFromGlobal(press->globalPosition().toPoint());
        if (press->button() == Qt::LeftButton && outside && m_recButton->isVisible()
            && m_recButton->hitButton(onButton)) {
            // Handled here, not replayed to the button after the popup closes (one press, one take).
            m_popover->setAttribute(Qt::WA_NoMouseReplay);
            // Closing sends a Hide event back through this filter, which repaints the gear. The
            // deletion is deferred, so the popover still exists when this call returns.
            m_popover->close();
            m_recordAll->trigger();
            // Ends the press here, so the closed popover does not handle it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void RecBar::clearFocus()
{
    // First the field's own focus, then, on the next turn, the window's focus widget.
    QPointer<QWidget> window = this->window();
    // Runs once control is back in the event loop. With the bar as context the call is dropped if
    // the bar is deleted first, and the QPointer covers a window that is gone by then.
    QTimer::singleShot(0, this, [window] {
        if (window && window->focusWidget()) {
            window->focusWidget()->clearFocus();
        }
    });
}

// Labels come first, because layoutContent() reads size hints that depend on them. In a narrow bar
// the two folder buttons show their glyphs alone, while the camera count stays.
void RecBar::followWidth()
{
    const bool wide = isWide();
    m_naming->setWide(wide);
    const QFont labelFont = barFont(11, Theme::weight(QFont::DemiBold), false);
    m_changeFolder->setLabel(wide ? kChangeFolderText : QString(), labelFont, 5);
    m_openFolder->setLabel(wide ? kOpenFolderText : QString(), labelFont, 5);
    m_cameraMenu->setLabel(cameraCountText(), barFont(10, Theme::weight(QFont::DemiBold), true), 4);
    layoutContent();
}

void RecBar::layoutContent()
{
    // The centre cluster stays in the middle while both sides fit in half the rest each; the right group
    // is never squeezed below its own width.
    const int centre = kCentreMargin * 2 + kCentreBoxWidth * 2 + kCentreSpacing * 2 + RecButton::kDiameter;
    const int rightNeed = m_right->sizeHint().width();
    // With a centre of 300 in a bar 1000 wide, each side gets 350 if the right group needs up to
    // that. If it needs 400, the left side shrinks to 300 and the centre moves 50 to the left.
    int side = std::max(0, (width() - centre) / 2);
    int rightWidth = std::max(side, rightNeed);
    int leftWidth = std::max(0, width() - centre - rightWidth);
    m_left->setGeometry(0, 0, leftWidth, height());
    const int centreLeft = leftWidth + kCentreMargin;
    const QSize chip = m_autoChip->sizeHint();
    // The chip ends at the right edge of its box, so it keeps kCentreSpacing from the circle
    // whatever its text width.
    m_autoChip->setGeometry(centreLeft + kCentreBoxWidth - chip.width(), (height() - chip.height()) / 2, chip.width(),
                            chip.height());
    m_right->setGeometry(width() - rightWidth, 0, rightWidth, height());
    placeRecButton();
}

void RecBar::placeRecButton()
{
    // The same division of the width as in layoutContent(), worked out again because moveEvent()
    // calls this method alone. A change to one has to be made in both, or the circle drifts away
    // from the chip.
    const int centre = kCentreMargin * 2 + kCentreBoxWidth * 2 + kCentreSpacing * 2 + RecButton::kDiameter;
    const int rightWidth = std::max(std::max(0, (width() - centre) / 2), m_right->sizeHint().width());
    const int leftWidth = std::max(0, width() - centre - rightWidth);
    const int circleLeft = leftWidth + kCentreMargin + kCentreBoxWidth + kCentreSpacing;
    // A 28-pixel frame centred in the bar and moved 8 up: the 46-pixel circle rises above the bar's top.
    const int circleCentreY = kHeight / 2 - 8;
    const QSize size = m_recButton->size();
    // Centres the widget on the circle's centre, so a button larger than its circle still lands
    // correctly: with a diameter of 46 and a width of 60 it starts 7 pixels left of circleLeft.
    QPoint topLeft(circleLeft + RecButton::kDiameter / 2 - size.width() / 2, circleCentreY - size.height() / 2);
    if (m_recButton->parentWidget() != this) {
        // mapTo() needs an ancestor of the bar, so the bar has to stay inside the widget that
        // holds the button.
        topLeft = mapTo(m_recButton->parentWidget(), topLeft);
    }
    m_recButton->move(topLeft);
    m_recButton->raise();
    // Outside the bar the button does not hide along with it, so its visibility is tied to the
    // bar's; as a child it simply stays enabled for showing.
    m_recButton->setVisible(isVisible() || m_recButton->parentWidget() == this);
}

void RecBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::bar());
}

void RecBar::resizeEvent(QResizeEvent*)
{
    followWidth();
}

void RecBar::moveEvent(QMoveEvent*)
{
    // A button held by the bar's parent does not travel with the bar and has to be placed again.
    placeRecButton();
}

void RecBar::showEvent(QShowEvent*)
{
    followWidth();
    // Showing the bar does not show a button that is its sibling.
    m_recButton->show();
    placeRecButton();
}

void RecBar::mousePressEvent(QMouseEvent* event)
{
    // A click on the bar's own background ends the editing of a naming field.
    clearFocus();
    // The base class ignores the press, so it goes on to the parent widget.
    QWidget::mousePressEvent(event);
}

void RecBar::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        followWidth();
        // The background colour is read in paintEvent(), so a repaint is enough to take up the new
        // scheme.
        update();
    }
    QWidget::changeEvent(event);
}

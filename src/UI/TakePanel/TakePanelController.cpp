// The take panel's window and its following of the session.
#include "UI/TakePanel/TakePanelController.h"

#include "App/CaptureSession.h"
#include "UI/TakePanel/TakePanelView.h"
#include "UI/TakePanel/X11Window.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

namespace {
const QString kTitle = QStringLiteral("테이크");
// A window manager that maps the panel again while it is still letting go of it may put it at the screen's
// corner: the panel is moved back home, a few times at most, so that it never fights the window manager.
constexpr int kMaxCorrections = 3;
// Positions asked for while the panel grows or shrinks, kept to tell them from the operator's moves.
constexpr qsizetype kAskedKept = 16;
} // namespace

TakePanelController::TakePanelController(CaptureSession* session, QWidget* mainWindow, QObject* parent)
    : QObject(parent), m_session(session), m_mainWindow(mainWindow)
{
    // Queued: the panel reacts on a later turn, by which time the property holds the value assigned.
    connect(session, &CaptureSession::takePanelGroupIDChanged, this, &TakePanelController::groupIDAssigned,
            Qt::QueuedConnection);
    QMetaObject::invokeMethod(this, &TakePanelController::groupIDAssigned, Qt::QueuedConnection);
}

TakePanelView* TakePanelController::view() const
{
    return m_view;
}

TakePanelController::~TakePanelController()
{
    if (m_panel) {
        m_panel->removeEventFilter(this);
        delete m_panel; // not a close: the session's group stays as it is
    }
}

void TakePanelController::groupIDAssigned()
{
    if (!m_session) {
        return;
    }
    if (!m_session->takePanelGroupID()) {
        if (m_panel) {
            m_panel->hide();
        }
        return;
    }
    show();
}

void TakePanelController::show()
{
    if (!m_panel) {
        m_panel = makePanel();
    }
    // The size the content asks for now: a hidden window's layout waits for its showing to run, and a
    // position worked out with the old size would put the new one partly off the screen.
    fitToContent();
    if (!m_placed) {
        place(m_panel);
        m_placed = true;
    }
    if (m_panel->isMinimized()) {
        // Mapped anew rather than restored: a window manager activates the window it restores, and the
        // panel never takes the keyboard when it appears.
        m_panel->hide();
        m_panel->setWindowState(m_panel->windowState() & ~Qt::WindowMinimized);
    }
    if (!m_panel->isVisible()) {
        // Where the operator last had it, on the screen; what the window system last said may be stale. Asked
        // like every other move: the window system may report it after the next one.
        m_asked.clear();
        ask(homeOnScreen());
        m_settling = true;
        m_corrections = 0;
        X11Window::showOnAllDesktops(m_panel); // asked anew each time: a window manager forgets it on hiding
        takeKeyboard(false);
    }
    m_panel->show(); // without taking the keyboard (WA_ShowWithoutActivating)
    // Above the application's windows, a full-screen main window too: Qt makes a tool window a transient of
    // its hidden leader window on each showing.
    X11Window::floatOverItsGroup(m_panel);
    m_panel->raise();
}

QWidget* TakePanelController::makePanel()
{
    // A utility window, titled and closable, without minimize: it stays above the main window and shows
    // without being activated. It takes the keyboard only when the operator opens the number field: a click
    // on its buttons or its background leaves the keyboard where it was. It is
    // nobody's child window: a window manager that still offers to minimize it minimizes it alone, never the
    // main window with it.
    auto* panel = new QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                           Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    panel->setObjectName(QStringLiteral("takePanel"));
    panel->setWindowTitle(kTitle);
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->setAttribute(Qt::WA_DeleteOnClose, false); // closing only hides it
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize); // as tall as its content, 340 wide
    m_view = new TakePanelView(m_session, panel);
    layout->addWidget(m_view);
    connect(m_view, &TakePanelView::editingChanged, this, &TakePanelController::editingChanged);
    panel->installEventFilter(this);
    panel->winId(); // the native window, so that it can carry its hints before it is first shown
    panel->windowHandle()->installEventFilter(this);
    return panel;
}

void TakePanelController::fitToContent()
{
    m_panel->ensurePolished();
    m_panel->layout()->activate();
    m_panel->adjustSize();
}

void TakePanelController::keepOnScreen()
{
    const QPoint home = homeOnScreen();
    if (home != m_panel->geometry().topLeft()) {
        ask(home);
    }
}

void TakePanelController::ask(const QPoint& at)
{
    // The window system reports each position asked for in turn, some of them after the next ask (under
    // load, the first steps of a drag after its drop): none of them is the operator's.
    m_asked.append(at);
    if (m_asked.size() > kAskedKept) {
        m_asked.removeFirst();
    }
    m_panel->setGeometry(QRect(at, m_panel->size()));
}

void TakePanelController::place(QWidget* panel)
{
    // Window contents against window contents: a window manager's frames, unknown before the panel is
    // mapped, then never shift it. The showing that follows moves it there.
    m_home = placement(anchor(), panel->size());
}

QPoint TakePanelController::onScreen(const QRect& frame, const QRect& available)
{
    if (available.isEmpty()) {
        return frame.topLeft();
    }
    const int x = std::max(available.left(), std::min(frame.left(), available.left() + available.width() - frame.width()));
    const int y = std::max(available.top(), std::min(frame.top(), available.top() + available.height() - frame.height()));
    return {x, y};
}

QPoint TakePanelController::homeOnScreen() const
{
    // The frame as the window system last drew it around the panel (none before it was first shown).
    const QRect content = m_panel->geometry();
    const QRect drawn = m_panel->frameGeometry();
    const QMargins frame(content.left() - drawn.left(), content.top() - drawn.top(), drawn.right() - content.right(),
                         drawn.bottom() - content.bottom());
    const QRect home = QRect(m_home, content.size()).marginsAdded(frame);
    const QScreen* screen = QGuiApplication::screenAt(home.center());
    if (!screen) {
        screen = QGuiApplication::screenAt(home.topLeft());
    }
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (!screen) {
        return m_home;
    }
    return onScreen(home, screen->availableGeometry()) + QPoint(frame.left(), frame.top());
}

void TakePanelController::panelMoved()
{
    const QPoint at = m_panel->geometry().topLeft();
    const QPoint home = homeOnScreen();
    if (at == home || m_asked.contains(at)) {
        return;
    }
    // The window manager's own placing while the panel appears, or a panel whose title bar went off the top
    // of the screen (where the operator cannot reach it): back home.
    const QScreen* screen = m_panel->screen();
    const bool titleOffScreen = screen && m_panel->frameGeometry().top() < screen->availableGeometry().top();
    if ((m_settling || titleOffScreen) && m_corrections < kMaxCorrections) {
        ++m_corrections;
        ask(home);
        return;
    }
    if (!m_settling) {
        m_home = at; // the operator moved it
    }
}

bool TakePanelController::dragEvent(QEvent* event)
{
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint pointer = mouse->globalPosition().toPoint();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // A press that no control took: on the panel's background.
        if (mouse->button() == Qt::LeftButton) {
            m_dragOffset = pointer - m_panel->geometry().topLeft();
            m_settling = false;
            return true;
        }
        return false;
    case QEvent::MouseMove:
        if (m_dragOffset && (mouse->buttons() & Qt::LeftButton)) {
            m_home = pointer - *m_dragOffset;
            ask(m_home);
            return true;
        }
        return false;
    case QEvent::MouseButtonRelease:
        if (m_dragOffset && mouse->button() == Qt::LeftButton) {
            m_dragOffset.reset();
            // Dropped partly off the screen: it comes back as far as it must; where it was dropped stays
            // its place.
            keepOnScreen();
            return true;
        }
        return false;
    default:
        return false;
    }
}

QPoint TakePanelController::placement(const QRect& anchor, const QSize& size)
{
    // QRect::right() is one pixel short of the right edge.
    return {anchor.x() + anchor.width() - size.width() - kRightInset, anchor.y() + kTopInset};
}

QRect TakePanelController::anchor() const
{
    if (m_mainWindow && m_mainWindow->isVisible()) {
        return m_mainWindow->geometry();
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != m_panel && window->isVisible() && window->windowType() == Qt::Window &&
            !window->isMinimized()) {
            return window->geometry();
        }
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        return screen->availableGeometry();
    }
    return {};
}

void TakePanelController::editingChanged(bool editing)
{
    if (!m_panel) {
        return;
    }
    takeKeyboard(editing);
    if (editing) {
        // The number field is what needs the keyboard: the panel takes it now.
        m_panel->activateWindow();
    } else if (m_panel->isActiveWindow() && m_mainWindow && m_mainWindow->isVisible()) {
        // Typing done: the keyboard goes back to the main window's keys.
        m_mainWindow->activateWindow();
    }
}

void TakePanelController::takeKeyboard(bool takes)
{
    // On the native window: the widget's flags are set once, and setting them again would map it anew.
    if (QWindow* window = m_panel->windowHandle()) {
        window->setFlag(Qt::WindowDoesNotAcceptFocus, !takes);
    }
}

bool TakePanelController::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_panel) {
        return QObject::eventFilter(watched, event);
    }
    if (watched == m_panel->windowHandle() && event->type() == QEvent::Expose && m_panel->windowHandle()->isExposed()) {
        m_settling = false; // on screen: from now on a new position is the operator's
    }
    if (watched != m_panel) {
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::Close:
        if (m_session && m_session->takePanelGroupID()) {
            m_session->setTakePanelGroupID(std::nullopt);
        }
        break;
    case QEvent::Move:
        if (event->spontaneous() && m_panel->isVisible()) {
            panelMoved();
        }
        break;
    case QEvent::Resize:
        // Grown (the recent list opened) past the screen's edge: it moves as far as it must, and back to
        // its place once it fits there again.
        if (m_panel->isVisible() && !m_dragOffset) {
            keepOnScreen();
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        if (dragEvent(event)) {
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

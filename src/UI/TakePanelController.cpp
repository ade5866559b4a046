// The take panel's window and its following of the session.
#include "UI/TakePanelController.h"

#include "App/CaptureSession.h"
#include "UI/TakePanelView.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace {
const QString kTitle = QStringLiteral("테이크");
} // namespace

TakePanelController::TakePanelController(CaptureSession* session, QWidget* mainWindow, QObject* parent)
    : QObject(parent), m_session(session), m_mainWindow(mainWindow)
{
    // Queued: the panel reacts on a later turn, by which time the property holds the value assigned.
    connect(session, &CaptureSession::takePanelGroupIDChanged, this, &TakePanelController::groupIDAssigned,
            Qt::QueuedConnection);
    QMetaObject::invokeMethod(this, &TakePanelController::groupIDAssigned, Qt::QueuedConnection);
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
    if (!m_placed) {
        place(m_panel);
        m_placed = true;
    }
    m_panel->show(); // without taking the keyboard (WA_ShowWithoutActivating)
    m_panel->raise();
}

QWidget* TakePanelController::makePanel()
{
    // A tool window of the main window: it stays above it and shows without being activated. It takes
    // the keyboard only when the operator opens the number field.
    auto* panel = new QWidget(m_mainWindow, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                                Qt::WindowStaysOnTopHint);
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
    return panel;
}

void TakePanelController::place(QWidget* panel)
{
    panel->ensurePolished();
    panel->layout()->activate();
    panel->adjustSize();
    // Window contents against window contents: a window manager's frames, unknown before the panel is
    // mapped, then never shift it.
    panel->setGeometry(QRect(placement(anchor(), panel->size()), panel->size()));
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
    if (editing) {
        // The number field is what needs the keyboard: the panel takes it now.
        m_panel->activateWindow();
    } else if (m_panel->isActiveWindow() && m_mainWindow && m_mainWindow->isVisible()) {
        // Typing done: the keyboard goes back to the main window's keys.
        m_mainWindow->activateWindow();
    }
}

bool TakePanelController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_panel && event->type() == QEvent::Close && m_session && m_session->takePanelGroupID()) {
        m_session->setTakePanelGroupID(std::nullopt);
    }
    return QObject::eventFilter(watched, event);
}

// The main window's assembly, menus and first showing.
#include "UI/Shell/MainWindow.h"

#include "App/CaptureSession.h"
#include "UI/Common/NamingFormatEditors.h"
#include "UI/Common/Scheduler.h"
#include "UI/Multiview/MultiviewView.h"
#include "UI/QuickNaming/QuickNamingPanel.h"
#include "UI/RecBar/RecBar.h"
#include "UI/Settings/SettingsWindowView.h"
#include "UI/Shell/AboutPanel.h"
#include "UI/Shell/DiskBanner.h"
#include "UI/Shell/HelpView.h"
#include "UI/Shell/StatusToast.h"
#include "UI/Shell/TakekeeperCommands.h"
#include "UI/TakePanel/TakePanelController.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QSysInfo>
#include <QUrlQuery>
#include <QFrame>
#include <QGridLayout>
#include <QScreen>
#include <QMenuBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

// Assembles the main window from stacked camera layers, a divider and the record bar, and connects
// the session's messages and disk warning to the widgets that show them. Devices and the take
// panel wait for the first showing, so building the window starts no capture. Closing takes two
// steps: a close is refused and passed on as a quit request until allowClose() has been called,
// after which it goes through. The settings and help windows are made on demand, without a parent,
// and are closed along with this one.
const QString MainWindow::kTitle = QStringLiteral("Takekeeper");
const QString MainWindow::kContactTitle = QStringLiteral("Contact Developer…");

namespace {

constexpr int kLayerMargin = 10; // between the camera area's edge and the toast or the banner

} // namespace

MainWindow::MainWindow(CaptureSession& session, QWidget* parent) : MainWindow(session, Scheduler::system(), parent) {}

MainWindow::MainWindow(CaptureSession& session, Scheduler& scheduler, QWidget* parent)
    : QMainWindow(parent), m_session(session)
{
    setWindowTitle(kTitle);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    // As large as wanted where the screen allows it: on a laptop's 768 lines the record bar stays on it.
    const QRect available = screen()->availableGeometry();
    resize(fittedSize(kPreferredSize, minimumSize(), available));
    // There is no main window frame to centre over yet, so the screen's area stands in for it.
    move(placement(size(), available, available));

    auto* content = new QWidget(this);
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);

    // The camera area, with the toast (bottom left) and the banner (top centre) over it. Later layers lie
    // above earlier ones.
    auto* cameraArea = new QWidget(content);
    // The layers all share cell (0, 0) of this grid, so each covers the whole area and only the
    // stacking order decides which lies on top.
    m_cameraLayers = new QGridLayout(cameraArea);
    m_cameraLayers->setContentsMargins(0, 0, 0, 0);
    m_grid = new MultiviewView(session, cameraArea);
    m_toast = new StatusToast(cameraArea, scheduler);
    m_banner = new DiskBanner(cameraArea);
    m_cameraLayers->addWidget(m_grid, 0, 0);
    auto* toastHolder = new QWidget(cameraArea);
    // The holder fills the camera area, so without this it would take the clicks meant for the
    // tiles below. The attribute covers its children too, the toast included.
    toastHolder->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* toastLayout = new QVBoxLayout(toastHolder);
    toastLayout->setContentsMargins(kLayerMargin, kLayerMargin, kLayerMargin, kLayerMargin);
    toastLayout->addStretch();
    toastLayout->addWidget(m_toast, 0, Qt::AlignLeft | Qt::AlignBottom);
    m_cameraLayers->addWidget(toastHolder, 0, 0);
    m_bannerLayer = new QWidget(cameraArea);
    m_bannerLayer->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* bannerLayout = new QVBoxLayout(m_bannerLayer);
    bannerLayout->setContentsMargins(kLayerMargin, kLayerMargin, kLayerMargin, kLayerMargin);
    bannerLayout->addWidget(m_banner, 0, Qt::AlignHCenter | Qt::AlignTop);
    bannerLayout->addStretch();
    m_cameraLayers->addWidget(m_bannerLayer, 0, 0);
    // The only row with a stretch factor: extra height goes to the pictures, not to the record
    // bar.
    rows->addWidget(cameraArea, 1);

    auto* divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    divider->setForegroundRole(QPalette::Mid);
    rows->addWidget(divider);

    // The Capture menu's record-all action is the bar's REC/STBY button too: one Ctrl+R, one press.
    m_commands = new TakekeeperCommands(&session, this);
    // The take panel is the session's too: its keys record and name as the main window's do.
    m_commands->setSessionWindowTest([this](const QWidget* front) {
        // Looked up at each call, because the controller is not made until the first showing.
        // Until then, or when the factory returned another type, the cast gives null and the
        // answer is false.
        const auto* panel = qobject_cast<TakePanelController*>(m_takePanel.get());
        return panel && panel->panel() && front == panel->panel();
    });
    auto* bar = new RecBar(&session, m_commands->recordAllAction(), content);
    bar->setSettingsViewFactory([this](QWidget* parent) { return new SettingsView(m_session, parent); });
    m_recordBar = bar;
    rows->addWidget(m_recordBar);
    setCentralWidget(content);

    // Has to follow the creation of m_bannerLayer, which addCameraLayer() raises.
    addCameraLayer(new QuickNamingPanel(&session, cameraArea));

    connect(&session, &CaptureSession::messageChanged, m_toast, [this] { m_toast->setMessage(m_session.message()); });
    // The signal reports changes only, so a message that was already there is fetched once by
    // hand. The disk warning below is handled the same way.
    m_toast->setMessage(session.message());
    connect(&session, &CaptureSession::lowDiskWarningChanged, m_banner,
            [this] { m_banner->setWarning(m_session.lowDiskWarning()); });
    m_banner->setWarning(session.lowDiskWarning());

    // Last, because the menus use m_commands.
    buildMenus();
}

MainWindow::~MainWindow() = default;

void MainWindow::buildMenus()
{
    QMenu* app = menuBar()->addMenu(QStringLiteral("Takekeeper"));
    app->addAction(QString::fromLatin1(AboutPanel::kTitle), this, &MainWindow::showAbout);
    app->addSeparator();
    QAction* settings = app->addAction(QStringLiteral("Settings…"), this, &MainWindow::showSettings);
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // With the application-wide context the shortcut also works while the settings or help window
    // is the active one.
    settings->setShortcutContext(Qt::ApplicationShortcut);
    app->addSeparator();
    // Quitting closes nothing by itself: the handler decides, and without a handler the action
    // does nothing.
    m_quitAction = app->addAction(QStringLiteral("Quit Takekeeper"), this, [this] {
        if (m_quitRequested)
            m_quitRequested();
    });
    m_quitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_quitAction->setShortcutContext(Qt::ApplicationShortcut);

    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    file->addSeparator();
    QAction* close = file->addAction(QStringLiteral("Close"), this, [this] {
        // The front window; the main window closes through the quit road.
        QWidget* front = QApplication::activeWindow();
        (front ? front : this)->close();
    });
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    close->setShortcutContext(Qt::ApplicationShortcut);

    m_commands->install(menuBar());

    QMenu* help = menuBar()->addMenu(QStringLiteral("Help"));
    help->addAction(HelpView::kTitle, this, &MainWindow::showHelp);
    help->addSeparator();
    help->addAction(kContactTitle, this, [] {
        QDesktopServices::openUrl(inquiryURL(QCoreApplication::applicationVersion(), QSysInfo::productVersion()));
    });
}

QUrl MainWindow::inquiryURL(const QString& appVersion, const QString& systemVersion)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QString::fromLatin1(AboutPanel::kMakerHost));
    url.setPath(QStringLiteral("/takekeeper/features.html"));
    QUrlQuery query;
    // Encoded by hand because QUrlQuery leaves a plus sign as it is, and servers commonly read
    // that as a space. A version "1.2+b" is sent as "1.2%2Bb", while "24.04" stays unchanged.
    query.addQueryItem(QStringLiteral("app"), QString::fromUtf8(QUrl::toPercentEncoding(appVersion)));
    query.addQueryItem(QStringLiteral("os"), QString::fromUtf8(QUrl::toPercentEncoding(systemVersion)));
    url.setQuery(query);
    url.setFragment(QStringLiteral("takekeeper-inquiry"));
    return url;
}

// Null while no such window exists; the QPointer clears itself when the window is deleted. Defined
// here and not in the header because the conversion needs the complete type, and the header only
// declares it. The same goes for helpWindow().
SettingsWindowView* MainWindow::settingsWindow() const
{
    return m_settingsWindow;
}

HelpView* MainWindow::helpWindow() const
{
    return m_helpWindow;
}

QSize MainWindow::fittedSize(QSize wanted, QSize minimum, const QRect& available)
{
    // Taking a 10 x 40 allowance as an example, a 1366 x 768 area leaves 1356 x 728, so 1280 x 800
    // becomes 1280 x 728. On 800 x 600 the minimum of 900 x 560 wins, although it is wider than
    // the screen. An area smaller than the allowance counts as zero, not negative.
    const QSize room = (available.size() - kFrameAllowance).expandedTo(QSize(0, 0));
    return wanted.boundedTo(room).expandedTo(minimum);
}

QPoint MainWindow::placement(QSize size, const QRect& over, const QRect& available)
{
    // Centred over the main window, then moved in so that the frame lies on the screen.
    const QSize frame = size + kFrameAllowance;
    QPoint topLeft = over.center() - QPoint(frame.width() / 2, frame.height() / 2);
    // QRect::right() is left + width - 1, hence the + 1. The inner max keeps the upper bound from
    // falling below the lower one, which std::clamp does not permit; a frame too large for the
    // screen therefore starts at its left or top edge. With that same allowance, a 1280 x 728
    // window centred on 1366 x 768 gets y = 383 - 384 = -1, which is moved to 0.
    topLeft.setX(std::clamp(topLeft.x(), available.left(), std::max(available.left(), available.right() + 1 - frame.width())));
    topLeft.setY(std::clamp(topLeft.y(), available.top(), std::max(available.top(), available.bottom() + 1 - frame.height())));
    return topLeft; // a window's position is its frame's
}

void MainWindow::placeOverWindow(QWidget* window)
{
    // Uses the window's present size, so the window must have been sized before this is called.
    window->move(placement(window->size(), frameGeometry(), screen()->availableGeometry()));
}

void MainWindow::addCameraLayer(QWidget* layer)
{
    m_cameraLayers->addWidget(layer, 0, 0);
    // A layer that raises itself when it shows (the quick-naming backdrop) stays below the banner.
    layer->installEventFilter(this);
    // The new layer has just landed on top of the stack, so the banner goes back above it.
    m_bannerLayer->raise();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Show catches a layer that appears, ZOrderChange one that raises itself while visible.
    // Raising the banner layer sends it a ZOrderChange as well; the test below keeps that from
    // looping if it is ever watched too.
    if (event->type() == QEvent::Show || event->type() == QEvent::ZOrderChange) {
        if (watched != m_bannerLayer)
            m_bannerLayer->raise();
    }
    // The event is only observed, and the layer still receives it.
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::showSettings()
{
    if (!m_settingsWindow) {
        m_settingsWindow = new SettingsWindowView(m_session);
        m_settingsWindow->setAttribute(Qt::WA_DeleteOnClose);
        // Only a new window is placed. One that is already open stays where the user put it and is
        // just brought to the front.
        placeOverWindow(m_settingsWindow);
    }
    m_settingsWindow->show();
    m_settingsWindow->raise();
    m_settingsWindow->activateWindow();
}

void MainWindow::showHelp()
{
    if (!m_helpWindow) {
        m_helpWindow = new HelpView;
        // Closing deletes the window and so clears m_helpWindow; the next request builds a fresh
        // one.
        m_helpWindow->setAttribute(Qt::WA_DeleteOnClose);
        placeOverWindow(m_helpWindow);
    }
    m_helpWindow->show();
    m_helpWindow->raise();
    m_helpWindow->activateWindow();
}

void MainWindow::showAbout()
{
    AboutPanel::show(this);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_shown) {
        // Set before the work starts, so that a show event arriving during firstShow() cannot
        // start it again. Hiding and showing the window later does not restart the devices.
        m_shown = true;
        firstShow();
    }
}

void MainWindow::firstShow()
{
    // The factory must have been set before the window is shown; without one there is no take
    // panel. The controller is made ahead of startDevices(), so it exists before the devices are
    // started.
    if (m_takePanelFactory && !m_takePanel)
        m_takePanel = m_takePanelFactory(m_session, this);
    m_session.startDevices();
    // A later turn, once the window has settled: no text field holds the keyboard focus. The window's
    // content takes it, so that activating the window does not hand it to the first field either.
    QTimer::singleShot(0, this, [this] { centralWidget()->setFocus(Qt::OtherFocusReason); });
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_closeAllowed) {
        event->accept();
        // These windows have no parent, so they would stay open after the main window has gone.
        if (m_settingsWindow)
            m_settingsWindow->close();
        if (m_helpWindow)
            m_helpWindow->close();
        return;
    }
    // Refused for now. The application is expected to call allowClose() and close the window again
    // once it is ready; with no handler set, the window simply stays open.
    event->ignore();
    if (m_quitRequested)
        m_quitRequested();
}

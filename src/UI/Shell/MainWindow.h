// The main window: the camera area with its toast and low-disk banner over it, a divider, the record bar
// below, and the menu bar. It assembles the views and routes every close to the application's one quit
// road; it starts the session's devices and makes the take-panel controller when first shown.
#pragma once

#include "UI/Common/WindowFrame.h"

#include <QMainWindow>
#include <QPointer>
#include <QSize>
#include <QUrl>

#include <functional>
#include <memory>

class CaptureSession;
class DiskBanner;
class HelpView;
class MultiviewView;
class QAction;
class QGridLayout;
class TakekeeperCommands;
class SettingsWindowView;
class StatusToast;
class Scheduler;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 900;
    static constexpr int kMinimumHeight = 560;
    static constexpr QSize kPreferredSize{1280, 800};
    // Room left around a window for the window manager's title bar and borders.
    static constexpr QSize kFrameAllowance = WindowFrame::kAllowance;
    static const QString kTitle; // "Takekeeper"
    static const QString kContactTitle; // "Contact Developer…"

    // The maker's contact page: the product page with the application's and the system's versions as
    // query items and the fragment "takekeeper-inquiry".
    static QUrl inquiryURL(const QString& appVersion, const QString& systemVersion);

    // A window's first size on a screen whose available area is available: wanted when it fits with its
    // frame, else as much of it as fits, and never below minimum.
    static QSize fittedSize(QSize wanted, QSize minimum, const QRect& available);
    // Where the frame of a window of size opens (QWidget::move places the frame): centred over the main
    // window's frame over, inside the screen's available area.
    static QPoint placement(QSize size, const QRect& over, const QRect& available);

    // Makes the controller of the floating take panel for the session and the window; called once, when
    // the window is first shown. The window keeps what it returns for its life.
    using TakePanelFactory = std::function<std::unique_ptr<QObject>(CaptureSession&, QWidget* window)>;

    explicit MainWindow(CaptureSession& session, QWidget* parent = nullptr);
    MainWindow(CaptureSession& session, Scheduler& scheduler, QWidget* parent = nullptr);
    ~MainWindow() override;

    void setTakePanelFactory(TakePanelFactory factory) { m_takePanelFactory = std::move(factory); }
    QObject* takePanelController() const { return m_takePanel.get(); }

    // Ctrl+Q, the close button and the window manager's close all call this; the application answers
    // through its quit road and closes the window with allowClose when it ends.
    void setQuitRequestHandler(std::function<void()> handler) { m_quitRequested = std::move(handler); }
    void allowClose() { m_closeAllowed = true; }

    // Lays widget over the whole camera area, above the pictures and the toast and below the low-disk
    // banner (the quick-naming panel's place).
    void addCameraLayer(QWidget* layer);

    void showSettings();
    void showHelp();
    void showAbout();

    CaptureSession& session() const { return m_session; }
    MultiviewView* cameraArea() const { return m_grid; }
    StatusToast* toast() const { return m_toast; }
    DiskBanner* diskBanner() const { return m_banner; }
    QWidget* recordBar() const { return m_recordBar; }
    SettingsWindowView* settingsWindow() const;
    HelpView* helpWindow() const;
    QAction* quitAction() const { return m_quitAction; }
    TakekeeperCommands* commands() const { return m_commands; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void placeOverWindow(QWidget* window);
    void firstShow();

    CaptureSession& m_session;
    MultiviewView* m_grid;
    StatusToast* m_toast;
    DiskBanner* m_banner;
    QWidget* m_recordBar;
    TakekeeperCommands* m_commands = nullptr;
    QGridLayout* m_cameraLayers;
    QWidget* m_bannerLayer;
    QAction* m_quitAction = nullptr;
    QPointer<SettingsWindowView> m_settingsWindow; // one instance, raised when asked again
    QPointer<HelpView> m_helpWindow; // one instance, raised when asked again
    TakePanelFactory m_takePanelFactory;
    std::unique_ptr<QObject> m_takePanel;
    std::function<void()> m_quitRequested;
    bool m_shown = false;
    bool m_closeAllowed = false;
};

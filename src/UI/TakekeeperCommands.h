// The menus of the main window: "Capture", which drives the cameras from the keyboard, and "도움말".
// Their items follow the session as it changes, so a key is never dead because a menu was not opened.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class CaptureSession;
class QAction;
class QMenu;
class QMenuBar;
class QWidget;

class TakekeeperCommands : public QObject {
    Q_OBJECT
public:
    // window: the main window, whose full-screen state the menu toggles and whose keys the actions take.
    TakekeeperCommands(CaptureSession* session, QWidget* window);
    ~TakekeeperCommands() override;

    // Appends "Capture" and the help menu to bar.
    void install(QMenuBar* bar);
    QMenu* captureMenu() const { return m_capture; }
    QMenu* helpMenu() const { return m_help; }
    // Ctrl+R: records or stops all cameras; the record bar's button triggers the same action.
    QAction* recordAllAction() const { return m_recordAll; }
    // What "Takekeeper 도움말" opens.
    void setOpenHelp(std::function<void()> open) { m_openHelp = std::move(open); }

    // "CAM " and the camera name, or the position in the channel list + 1 when the name is empty.
    static QString camName(const QString& cameraName, int position);
    // The contact page with the application's and the system's versions as query items.
    static QUrl inquiryURL(const QString& appVersion, const QString& systemVersion);
    // The running system's version: "major.minor", with ".patch" when the patch is 1 or more.
    static QString systemVersion(int major, int minor, int patch);

    // "마지막 파일 삭제": in a text field, deletes to the start of its line; else deletes the newest group.
    void deleteLast();
    // Recomputes the menu's items, titles and enabled states from the session.
    void rebuild();

private:
    void watchChannels();

    QPointer<CaptureSession> m_session;
    QPointer<QWidget> m_window;
    QMenu* m_capture = nullptr;
    QMenu* m_help = nullptr;
    QAction* m_fullScreen = nullptr;
    QAction* m_recordAll = nullptr;
    QAction* m_deleteLast = nullptr;
    QAction* m_recent = nullptr;
    QAction* m_quickNaming = nullptr;
    QAction* m_noCamera = nullptr;
    QList<QAction*> m_perChannel; // made anew on every rebuild
    std::function<void()> m_openHelp;
};

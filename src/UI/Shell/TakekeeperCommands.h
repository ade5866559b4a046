// The main window's "Capture" menu, which drives the cameras from the keyboard. Its items follow the
// session as it changes, so a key is never dead because a menu was not opened.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class CaptureSession;
class QAction;
class QMenu;
class QMenuBar;
class QWidget;

class TakekeeperCommands : public QObject {
    Q_OBJECT
public:
    // window: the main window, which also takes the actions. Their keys act while the main window (or a
    // popup of it) is in front, or a window that the session-window test names (the take panel); with any
    // other window in front (settings, help) they do nothing, but F11 still acts on that window.
    TakekeeperCommands(CaptureSession* session, QWidget* window);
    ~TakekeeperCommands() override;

    // Appends "Capture" to bar.
    void install(QMenuBar* bar);
    QMenu* captureMenu() const { return m_capture; }
    // Ctrl+R: records or stops all cameras; the record bar's button triggers the same action.
    QAction* recordAllAction() const { return m_recordAll; }
    // "CAM " and the camera name, or the position in the channel list + 1 when the name is empty.
    static QString camName(const QString& cameraName, int position);

    // "마지막 파일 삭제": in a text field, deletes to the start of its line; else deletes the newest group.
    void deleteLast();
    // Recomputes the menu's items, titles and enabled states from the session.
    void rebuild();

    // Besides the main window, the windows in front of which the session's commands act.
    void setSessionWindowTest(std::function<bool(const QWidget*)> test);
    // Whether the window in front is one whose keys drive the session.
    bool sessionInFront() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchChannels();

    QPointer<CaptureSession> m_session;
    QPointer<QWidget> m_window;
    QMenu* m_capture = nullptr;
    QAction* m_fullScreen = nullptr;
    QAction* m_recordAll = nullptr;
    QAction* m_deleteLast = nullptr;
    QAction* m_recent = nullptr;
    QAction* m_quickNaming = nullptr;
    QAction* m_noCamera = nullptr;
    QList<QAction*> m_perChannel; // made anew on every rebuild
    std::function<bool(const QWidget*)> m_isSessionWindow;
    struct KeyRelease {
        int key = 0;
        quint32 scanCode = 0;
        quint64 time = 0;
    };
    KeyRelease m_lastRelease; // the last key let go, and when
};

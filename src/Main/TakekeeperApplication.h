// The application object: owns the one capture session for the life of the process, the main window,
// the quit road and the termination-signal watcher.
#pragma once

#include "UI/Shell/MainWindow.h"
#include "UI/Shell/QuitController.h"

#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

class CaptureSession;
class QCoreApplication;
class UnixSignalWatcher;

class TakekeeperApplication : public QObject {
    Q_OBJECT
public:
    static const QString kFolderPrompt;  // "선택"
    static const QString kFolderMessage; // "녹화 파일을 저장할 폴더를 선택하세요"
    static const QString kSignalText;    // said on stderr when a termination signal arrives

    // Qt's own texts (file dialogs, standard buttons, a text field's menu) in Korean like all the rest:
    // Qt's Korean translations, installed on app. False when they are missing.
    static bool installQtTranslations(QCoreApplication& app);
    // Where the folder chooser opens for folder: the folder, or the nearest folder above it that exists (one
    // that has gone, a disk not mounted), rather than the process's working folder.
    static QString chooserFolder(const QString& folder);

    // Applies the saved appearance, creates the session and the main window (not yet shown) and installs
    // the signal handlers. Needs the QApplication. Main thread.
    TakekeeperApplication();
    ~TakekeeperApplication() override;

    void show();
    MainWindow& mainWindow() const { return *m_window; }
    CaptureSession& session() const { return *m_session; }
    QuitController& quitController() const { return *m_quit; }
    // Once the quit has begun: when the process must have ended.
    std::optional<std::chrono::steady_clock::time_point> exitDeadline() const { return m_exitDeadline; }

private:
    bool confirmQuit();
    void report(const QString& text);
    // Closes the movies within msLeft, says once which may be incomplete, and ends the event loop.
    void quit(int msLeft);

    std::unique_ptr<CaptureSession> m_session;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<QuitController> m_quit;
    UnixSignalWatcher* m_signals;
    std::optional<std::chrono::steady_clock::time_point> m_exitDeadline;
};

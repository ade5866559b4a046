// The one road out of the application, for Ctrl+Q, the window's close button, the window manager's close
// and the termination signals: while cameras record it asks first (when the setting says so), stops
// every recording and ends only once every movie is closed, or at the latest 10 s after the answer. The
// application's last close of the movies gets what is left of those 10 s and says, once, which files
// may be incomplete.
#pragma once

#include "UI/Common/Scheduler.h"

#include <QString>
#include <QStringList>

#include <functional>

class CaptureSession;

class QuitController {
public:
    static constexpr int kCheckIntervalMs = 200;
    static constexpr int kDeadlineMs = 10'000;

    static const QString kConfirmTitle;   // "녹화 중입니다"
    static const QString kConfirmText;    // "지금 종료하면 …"
    static const QString kStopAndQuit;    // "녹화 정지 후 종료"
    static const QString kCancel;         // "취소"
    static const QString kIncompleteText; // what is said past the deadline, before the files
    // The text said once when movies are still open at the end: kIncompleteText and the files.
    static QString incompleteText(const QStringList& openMovies);

    // What the controller asks of the application. Every hook runs on the main thread.
    struct Hooks {
        std::function<bool()> confirmQuit;          // the quit-confirmation setting
        std::function<bool()> hasSession;           // a live session exists (its devices were started)
        std::function<int()> recordingCount;        // channels recording now
        std::function<void()> stopAllRecording;     // asks every recording channel to stop
        std::function<bool()> confirm;              // the alert: true for "녹화 정지 후 종료"
        // Ends the application, closing what is still open within msLeft (what is left of the deadline;
        // the whole of it when nothing was recording).
        std::function<void(int msLeft)> quit;
    };

    enum class Reason {
        user,   // Ctrl+Q, the close button, the window manager: asks first when the setting is on
        signal, // SIGTERM, SIGINT, SIGHUP: nobody to ask
    };
    enum class Answer {
        now,    // quit() has been called
        cancel, // the user kept the application running
        later,  // recordings are stopping; quit() follows
    };

    explicit QuitController(Hooks hooks, Scheduler& scheduler = Scheduler::system());

    // The hooks of the live session (CaptureSession::current) and its settings; confirm and quit are the
    // caller's.
    static Hooks sessionHooks(std::function<bool()> confirm, std::function<void(int msLeft)> quit);
    // The movies of session's take groups that are not closed yet.
    static QStringList openMoviesOf(const CaptureSession& session);

    // Main thread. While recordings are already stopping, a further request changes nothing (later).
    Answer requestQuit(Reason reason);
    bool isStopping() const { return m_stopping; }
    bool hasQuit() const { return m_quit; }

private:
    void startStopping();
    void check();
    void finish();

    Hooks m_hooks;
    Scheduler& m_scheduler;
    bool m_asking = false;   // the alert is open
    bool m_stopping = false; // recordings were asked to stop; checks run
    bool m_quit = false;
    qint64 m_deadlineMs = 0;
    int m_lastCount = 0; // the recording count at the previous check
    Scheduler::TaskRef m_checkTask;
};

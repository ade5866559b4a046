// The quit decision and the wait for the movies to close.
#include "UI/Shell/QuitController.h"

#include "App/CaptureSession.h"

#include <algorithm>

const QString QuitController::kConfirmTitle = QStringLiteral("녹화 중입니다");
const QString QuitController::kConfirmText = QStringLiteral("지금 종료하면 녹화를 정지하고 파일을 저장한 뒤 종료합니다.");
const QString QuitController::kStopAndQuit = QStringLiteral("녹화 정지 후 종료");
const QString QuitController::kCancel = QStringLiteral("취소");
const QString QuitController::kIncompleteText = QStringLiteral("10초 안에 닫히지 않아 끝까지 저장되지 않았을 수 있는 파일: ");

QuitController::QuitController(Hooks hooks, Scheduler& scheduler) : m_hooks(std::move(hooks)), m_scheduler(scheduler) {}

QuitController::Hooks QuitController::sessionHooks(std::function<bool()> confirm, std::function<void(int msLeft)> quit)
{
    Hooks hooks;
    hooks.confirmQuit = [] {
        CaptureSession* session = CaptureSession::current();
        return session ? session->settings().confirmQuit() : AppSettings().confirmQuit();
    };
    hooks.hasSession = [] { return CaptureSession::current() != nullptr; };
    hooks.recordingCount = [] {
        CaptureSession* session = CaptureSession::current();
        return session ? session->recordingCount() : 0;
    };
    hooks.stopAllRecording = [] {
        if (CaptureSession* session = CaptureSession::current())
            session->stopAllRecording();
    };
    hooks.confirm = std::move(confirm);
    hooks.quit = std::move(quit);
    return hooks;
}

QStringList QuitController::openMoviesOf(const CaptureSession& session)
{
    QStringList movies;
    for (const TakeGroupRef& group : session.takeGroups()) {
        for (const TakeRef& take : group->takes()) {
            if (!take->isClosed() && !take->isDeleted())
                movies << take->currentFileURL();
        }
    }
    return movies;
}

QString QuitController::incompleteText(const QStringList& openMovies)
{
    return kIncompleteText + (openMovies.isEmpty() ? QStringLiteral("?") : openMovies.join(QStringLiteral(", ")));
}

QuitController::Answer QuitController::requestQuit(Reason reason)
{
    if (m_quit || m_stopping)
        return m_quit ? Answer::now : Answer::later;
    if (m_asking) {
        // A signal while the alert is open: nobody waits for the answer any more.
        if (reason == Reason::signal) {
            startStopping();
            return Answer::later;
        }
        return Answer::cancel;
    }

    if (!m_hooks.hasSession() || m_hooks.recordingCount() <= 0) {
        finish();
        return Answer::now;
    }
    // Recording. Without the question (setting off, or a signal) the recordings still stop and close first.
    if (reason == Reason::user && m_hooks.confirmQuit()) {
        m_asking = true;
        const bool confirmed = m_hooks.confirm();
        m_asking = false;
        if (m_stopping || m_quit)
            return m_quit ? Answer::now : Answer::later;
        if (!confirmed)
            return Answer::cancel;
    }
    startStopping();
    return m_quit ? Answer::now : Answer::later;
}

void QuitController::startStopping()
{
    m_stopping = true;
    m_lastCount = m_hooks.recordingCount();
    m_hooks.stopAllRecording();
    m_deadlineMs = m_scheduler.nowMs() + kDeadlineMs;
    m_checkTask = m_scheduler.after(kCheckIntervalMs, [this] { check(); });
}

void QuitController::check()
{
    m_checkTask.reset();
    // A take that a camera started after the stop was asked for (its start was already on its way) is
    // stopped as well.
    const int count = m_hooks.recordingCount();
    if (count > m_lastCount)
        m_hooks.stopAllRecording();
    m_lastCount = count;
    if (count > 0 && m_scheduler.nowMs() <= m_deadlineMs) {
        m_checkTask = m_scheduler.after(kCheckIntervalMs, [this] { check(); });
        return;
    }
    finish();
}

void QuitController::finish()
{
    m_quit = true;
    m_checkTask.reset();
    // One deadline for the whole way out: the movies' last close gets only what the wait left of it.
    const qint64 left = m_stopping ? std::max<qint64>(0, m_deadlineMs - m_scheduler.nowMs()) : kDeadlineMs;
    m_hooks.quit(int(left));
}

// Main-thread hops. A synchronous hop posts a queued call and waits; if the posted call is destroyed
// unrun (the application went away) or the application starts quitting, the waiter is released.
#include "Platform/MainThread.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

std::atomic<bool> g_shuttingDown{false};
std::mutex g_waitersMutex;
std::condition_variable g_waitersWake;

void watchForQuit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (auto* app = QCoreApplication::instance()) {
            QObject::connect(app, &QCoreApplication::aboutToQuit, [] { markMainThreadShuttingDown(); });
        }
    });
}

struct SyncCall {
    enum class State { Waiting, Running, Ran, Abandoned };
    State state = State::Waiting; // guarded by g_waitersMutex
};

// Travels inside the posted call (one instance, shared by its copies); when the call is destroyed
// without having run, because the application went away, the waiter is released.
struct SyncToken {
    std::shared_ptr<SyncCall> call;
    explicit SyncToken(std::shared_ptr<SyncCall> c) : call(std::move(c)) {}
    ~SyncToken()
    {
        std::lock_guard lock(g_waitersMutex);
        if (call->state == SyncCall::State::Waiting) {
            call->state = SyncCall::State::Abandoned;
            g_waitersWake.notify_all();
        }
    }
};

} // namespace

bool isMainThread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void markMainThreadShuttingDown()
{
    g_shuttingDown = true;
    std::lock_guard lock(g_waitersMutex);
    g_waitersWake.notify_all();
}

void clearMainThreadShuttingDownForTesting() { g_shuttingDown = false; }

bool onMain(std::function<void()> fn, const QObject* context)
{
    auto* app = QCoreApplication::instance();
    if (!app || g_shuttingDown) {
        return false;
    }
    watchForQuit();
    return QMetaObject::invokeMethod(context ? const_cast<QObject*>(context) : app, std::move(fn),
                                     Qt::QueuedConnection);
}

bool onMainSync(const std::function<void()>& fn)
{
    auto* app = QCoreApplication::instance();
    if (!app || g_shuttingDown || isMainThread()) {
        return false;
    }
    watchForQuit();
    auto call = std::make_shared<SyncCall>();
    const bool posted = QMetaObject::invokeMethod(
        app,
        [token = std::make_shared<SyncToken>(call), &fn] {
            {
                std::lock_guard lock(g_waitersMutex);
                if (token->call->state != SyncCall::State::Waiting) {
                    return; // the waiter already gave up: fn may no longer exist
                }
                token->call->state = SyncCall::State::Running;
            }
            fn();
            std::lock_guard lock(g_waitersMutex);
            token->call->state = SyncCall::State::Ran;
            g_waitersWake.notify_all();
        },
        Qt::QueuedConnection);
    if (!posted) {
        return false;
    }
    std::unique_lock lock(g_waitersMutex);
    // Once the main thread has begun running fn, wait for it to end: fn lives on this stack.
    while (call->state == SyncCall::State::Waiting || call->state == SyncCall::State::Running) {
        if (g_shuttingDown && call->state == SyncCall::State::Waiting) {
            call->state = SyncCall::State::Abandoned;
            break;
        }
        g_waitersWake.wait_for(lock, std::chrono::milliseconds(50));
    }
    return call->state == SyncCall::State::Ran;
}

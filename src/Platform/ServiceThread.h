// Threads for the desktop's services (the system and session buses, the sound server): the calls into
// them may wait for as long as a service keeps them waiting, so they run where nobody waits for them,
// and the end of the process waits for these threads only as long as it can afford.
#pragma once

#include <QString>

#include <functional>

class QObject;
class QThread;

// A worker with an event loop of its own, for a service whose calls and answers come and go on one
// thread (D-Bus watchers, Qt Multimedia's devices and sound effects). It lives as long as the process:
// it is never joined and never destroyed, so a call that a service never answers holds up only the jobs
// posted after it. Create one with `new` and keep it.
class ServiceThread {
public:
    // Starts the thread, named name (at most 15 characters). Any thread.
    explicit ServiceThread(const QString& name);
    ServiceThread(const ServiceThread&) = delete;
    ServiceThread& operator=(const ServiceThread&) = delete;

    // Any thread; returns at once. Jobs run one at a time, in the order posted, on the worker. After
    // endServiceThreads a job may never run.
    void post(std::function<void()> job);
    // The object that lives on the worker: the parent and context of what a job leaves behind (watchers,
    // timers, effects).
    QObject* context() const { return m_context; }
    // True on the worker itself.
    bool isCurrent() const;

private:
    friend bool endServiceThreads(int timeoutMs);
    void endLoop();

    QThread* m_thread;
    QObject* m_context;
};

// Runs body on a detached thread named name (at most 15 characters) that counts as a service thread
// until body returns. Any thread; returns at once.
void runServiceThread(const QString& name, std::function<void()> body);

// At the end of the process, any thread: asks every ServiceThread to end its loop once the job it runs
// is done, and waits up to timeoutMs for every service thread to be done. True when none is at work; a
// process that gets false must end without the libraries' teardown (std::_Exit), which would wait for
// them or pull the libraries from under them.
bool endServiceThreads(int timeoutMs);

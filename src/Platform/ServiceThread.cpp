// Service threads: a count of those at work for the end of the process, and the workers with a loop.
#include "Platform/ServiceThread.h"

#include <QObject>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>

namespace {

// The service threads at work in the process, and the workers that end on request.
struct ServiceThreads {
    std::mutex mutex;
    std::condition_variable changed;
    int atWork = 0;                      // called locked
    std::vector<ServiceThread*> workers; // called locked; never destroyed

    static ServiceThreads& shared()
    {
        static ServiceThreads* const threads = new ServiceThreads; // lives as long as the process
        return *threads;
    }

    void begin()
    {
        std::lock_guard lock(mutex);
        ++atWork;
    }
    void end()
    {
        std::lock_guard lock(mutex);
        --atWork;
        changed.notify_all();
    }
};

} // namespace

ServiceThread::ServiceThread(const QString& name) : m_thread(new QThread), m_context(new QObject)
{
    ServiceThreads& threads = ServiceThreads::shared();
    m_thread->setObjectName(name.left(15));
    m_context->moveToThread(m_thread);
    // Emitted on the worker as its loop ends: from then on it touches nothing of the process.
    QObject::connect(m_thread, &QThread::finished, m_thread, [&threads] { threads.end(); }, Qt::DirectConnection);
    {
        std::lock_guard lock(threads.mutex);
        threads.workers.push_back(this);
    }
    threads.begin();
    m_thread->start();
}

void ServiceThread::post(std::function<void()> job)
{
    QMetaObject::invokeMethod(m_context, std::move(job), Qt::QueuedConnection);
}

bool ServiceThread::isCurrent() const { return QThread::currentThread() == m_thread; }

void ServiceThread::endLoop() { m_thread->quit(); }

void runServiceThread(const QString& name, std::function<void()> body)
{
    ServiceThreads& threads = ServiceThreads::shared();
    threads.begin();
    std::thread([&threads, name = name.left(15).toStdString(), body = std::move(body)]() mutable {
        pthread_setname_np(pthread_self(), name.c_str());
        body();
        body = nullptr; // what it holds goes before the thread counts as done
        threads.end();
    }).detach();
}

bool endServiceThreads(int timeoutMs)
{
    ServiceThreads& threads = ServiceThreads::shared();
    std::unique_lock lock(threads.mutex);
    for (ServiceThread* worker : threads.workers) {
        worker->endLoop();
    }
    return threads.changed.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)),
                                    [&] { return threads.atWork == 0; });
}

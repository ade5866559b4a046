// The driver's notification thread.
#include "NotificationThread.h"

#include <pthread.h>

namespace vcard {

NotificationThread::NotificationThread() : m_thread([this] { run(); }) {}

NotificationThread::~NotificationThread()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock, or run() could test its condition, miss the change and sleep through
        // the notify, leaving join() waiting for ever.
        m_ending = true;
        m_wake.notify_all();
    }
    m_thread.join();
}

void NotificationThread::post(std::function<void()> notification)
{
    std::lock_guard lock(m_mutex);
    m_pending.push_back(std::move(notification));
    ++m_posted;
    // waitForPosted sleeps on m_wake too, so waking a single thread could pick one of its callers
    // and leave run() asleep.
    m_wake.notify_all();
}

bool NotificationThread::waitForPosted(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    // Fixed at the call: with 5 posted and 3 finished it waits for m_finished to reach 5, and a
    // sixth post does not prolong it.
    const uint64_t target = m_posted;
    return m_wake.wait_for(lock, timeout, [&] { return m_finished >= target; });
}

void NotificationThread::run()
{
    pthread_setname_np(pthread_self(), "vcard/notify");
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_ending || !m_pending.empty(); });
        if (m_pending.empty()) {
            return; // ending, and nothing left to run
        }
        std::function<void()> notification = std::move(m_pending.front());
        m_pending.pop_front();
        lock.unlock();
        notification();
        notification = nullptr; // what it captured goes outside the lock
        lock.lock();
        ++m_finished;
        m_wake.notify_all();
    }
}

} // namespace vcard

// The driver's notification thread: discovery's arrivals and removals run on it one at a time, in the
// order they were posted, never on the thread that caused them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace vcard {

class NotificationThread {
public:
    NotificationThread();
    // Runs what was posted, then ends the thread. Never from the thread itself.
    ~NotificationThread();
    NotificationThread(const NotificationThread&) = delete;
    NotificationThread& operator=(const NotificationThread&) = delete;

    // Any thread; never waits.
    void post(std::function<void()> notification);
    bool isCurrent() const { return std::this_thread::get_id() == m_thread.get_id(); }
    // Waits until every notification posted before the call has run; false when the timeout passed first.
    // Never from the thread itself.
    bool waitForPosted(std::chrono::milliseconds timeout);

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    // Guarded by m_mutex.
    std::deque<std::function<void()>> m_pending;
    uint64_t m_posted = 0;
    uint64_t m_finished = 0;
    bool m_ending = false;

    std::thread m_thread; // last: it starts once everything above exists
};

} // namespace vcard

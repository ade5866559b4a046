// The worker thread behind a SerialQueue. The thread keeps its own reference to the shared state and is
// detached, so no owner ever joins it and a queue can be released from inside one of its own blocks.
#include "Platform/SerialQueue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <pthread.h>

struct SerialQueueState {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> blocks; // called locked
    bool stopping = false;                     // called locked
    bool stopped = false;                      // called locked: the thread has left its loop
    std::thread::id threadId;
};

namespace {

void runQueue(std::shared_ptr<SerialQueueState> state, std::string threadName)
{
    pthread_setname_np(pthread_self(), threadName.c_str());
    std::unique_lock lock(state->mutex);
    for (;;) {
        state->wake.wait(lock, [&] { return state->stopping || !state->blocks.empty(); });
        if (state->blocks.empty()) {
            break; // stopping and nothing left to run
        }
        std::function<void()> block = std::move(state->blocks.front());
        state->blocks.pop_front();
        lock.unlock();
        block();
        block = nullptr; // captured references are released outside the lock
        lock.lock();
    }
    state->stopped = true;
    state->wake.notify_all();
}

} // namespace

SerialQueue::SerialQueue(const QString& label, const QString& threadName)
    : m_label(label), m_state(std::make_shared<SerialQueueState>())
{
    std::string name = (threadName.isEmpty() ? label : threadName).toStdString().substr(0, 15);
    std::thread thread(runQueue, m_state, name);
    m_state->threadId = thread.get_id();
    thread.detach();
}

SerialQueue::~SerialQueue() { shutdown(Pending::Run); }

bool SerialQueue::async(std::function<void()> block)
{
    std::lock_guard lock(m_state->mutex);
    if (m_state->stopping) {
        return false;
    }
    m_state->blocks.push_back(std::move(block));
    m_state->wake.notify_all();
    return true;
}

void SerialQueue::shutdown(Pending pending)
{
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
        if (pending == Pending::Drop) {
            dropped.swap(m_state->blocks);
        }
        m_state->wake.notify_all();
    }
    // Dropped blocks release their captures here, outside the lock.
}

bool SerialQueue::waitUntilStopped(int timeoutMs)
{
    if (isCurrent()) {
        return false;
    }
    std::unique_lock lock(m_state->mutex);
    return m_state->wake.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_state->stopped; });
}

bool SerialQueue::drain(int timeoutMs)
{
    if (isCurrent()) {
        return false;
    }
    auto done = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
    auto flag = std::make_shared<bool>(false);
    if (!async([done, flag] {
            std::lock_guard lock(done->first);
            *flag = true;
            done->second.notify_all();
        })) {
        return false;
    }
    std::unique_lock lock(done->first);
    return done->second.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return *flag; });
}

bool SerialQueue::isCurrent() const { return std::this_thread::get_id() == m_state->threadId; }

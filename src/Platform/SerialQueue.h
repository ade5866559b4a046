// A named worker thread that runs submitted blocks one at a time, in the order they were submitted.
#pragma once

#include <QString>

#include <functional>
#include <memory>

struct SerialQueueState;

class SerialQueue {
public:
    enum class Pending { Run, Drop };

    // label: the queue's name ("capture.channel.0"); threadName: the OS thread's (15 characters at most,
    // "cap/ch0"); empty takes the label's first 15 characters.
    explicit SerialQueue(const QString& label, const QString& threadName = {});
    // Shuts down, running what is already queued, without waiting for the thread: safe on any thread,
    // including the queue's own (a block may hold the last reference to the queue's owner).
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // Queues a block; any thread; never blocks. After shutdown the block is dropped and false returned.
    bool async(std::function<void()> block);

    // Stops taking blocks; what is queued runs or is dropped; returns at once.
    void shutdown(Pending pending = Pending::Run);

    // Waits until the thread has ended (after shutdown) or until the timeout passed; true when it ended.
    // Never call it on the main thread of the application (the main thread never waits for a worker),
    // nor on the queue itself. Tests and worker-owned queues only.
    bool waitUntilStopped(int timeoutMs);

    // Waits until every block queued so far has run; false on timeout or when shut down. Tests only.
    bool drain(int timeoutMs);

    bool isCurrent() const; // the calling thread is this queue's
    const QString& label() const { return m_label; }

private:
    QString m_label;
    std::shared_ptr<SerialQueueState> m_state;
};

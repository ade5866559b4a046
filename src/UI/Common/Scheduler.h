// Time and delayed calls for the windows' rules (the toast's hide, the quit checks), so that tests can
// step a clock of their own instead of waiting.
#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

class Scheduler {
public:
    // A pending call; dropping it cancels the call if it has not run yet.
    class Task {
    public:
        virtual ~Task() = default;
    };
    using TaskRef = std::unique_ptr<Task>;

    virtual ~Scheduler() = default;

    // Milliseconds on a monotonic clock.
    virtual qint64 nowMs() const = 0;
    // Runs fn on the main thread after ms milliseconds, unless the returned task is dropped first.
    virtual TaskRef after(int ms, std::function<void()> fn) = 0;

    // The real one: QTimer on the main thread, a steady clock. Main thread.
    static Scheduler& system();
};

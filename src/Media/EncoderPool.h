// One pool of encoding threads shared by every recorder of the process, so that four cameras share the
// cores instead of starting four sets of threads.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class EncoderPool {
public:
    // The process's pool: one thread per core, started on first use, never destroyed (its threads end with
    // the process).
    static EncoderPool& shared();

    explicit EncoderPool(int threadCount);
    // Joins the threads; no run may be in progress.
    ~EncoderPool();
    EncoderPool(const EncoderPool&) = delete;
    EncoderPool& operator=(const EncoderPool&) = delete;

    // Runs task(0) … task(count − 1), each once, on the pool's threads and the calling thread, and returns
    // when all have run. Callers on several threads at once are served in the order they came, each of
    // them working on its own tasks meanwhile. The task must not throw.
    void run(int count, const std::function<void(int)>& task);

    int threadCount() const { return int(m_threads.size()); }

private:
    struct Job;
    void work();
    static void claimAll(Job& job);

    std::mutex m_mutex;
    std::condition_variable m_wake;  // workers: a job came, or the pool ends
    std::condition_variable m_done;  // callers: a job's last task or last worker left
    std::deque<Job*> m_jobs;         // called locked: jobs that still have unclaimed tasks
    bool m_stopping = false;         // called locked
    std::vector<std::thread> m_threads;
};

// The shared encoding pool: callers post a job of numbered tasks; workers and the caller claim tasks
// one by one until none is left.
#include "Media/EncoderPool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>

#include <pthread.h>

namespace {
constexpr auto kWaitSlice = std::chrono::milliseconds(200); // every wait re-checks its condition this often
}

struct EncoderPool::Job {
    const std::function<void(int)>* task = nullptr;
    int count = 0;
    std::atomic<int> next{0};
    std::atomic<int> finished{0};
    int workers = 0; // called locked: pool threads holding this job
};

EncoderPool& EncoderPool::shared()
{
    // Never destroyed: a writer thread may still be finishing a take while the process exits, and must not
    // meet a pool whose threads were joined under it.
    static EncoderPool* const pool = new EncoderPool(int(std::max(1u, std::thread::hardware_concurrency())));
    return *pool;
}

EncoderPool::EncoderPool(int threadCount)
{
    for (int i = 0; i < threadCount; ++i) {
        m_threads.emplace_back([this, i] {
            const std::string name = "enc/" + std::to_string(i);
            pthread_setname_np(pthread_self(), name.c_str());
            work();
        });
    }
}

EncoderPool::~EncoderPool()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads) {
        thread.join();
    }
}

void EncoderPool::claimAll(Job& job)
{
    for (int index = job.next.fetch_add(1); index < job.count; index = job.next.fetch_add(1)) {
        (*job.task)(index);
        job.finished.fetch_add(1);
    }
}

void EncoderPool::run(int count, const std::function<void(int)>& task)
{
    if (count <= 0) {
        return;
    }
    Job job;
    job.task = &task;
    job.count = count;
    if (count > 1 && !m_threads.empty()) {
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(&job);
        }
        m_wake.notify_all();
    }
    claimAll(job);
    std::unique_lock lock(m_mutex);
    m_jobs.erase(std::remove(m_jobs.begin(), m_jobs.end(), &job), m_jobs.end());
    // Workers may still run the last tasks they claimed, and must let go of the job before it ends.
    while (job.finished.load() < job.count || job.workers > 0) {
        m_done.wait_for(lock, kWaitSlice);
    }
}

void EncoderPool::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_jobs.empty()) {
            if (m_stopping) {
                return;
            }
            m_wake.wait_for(lock, kWaitSlice);
            continue;
        }
        Job* job = m_jobs.front();
        ++job->workers;
        lock.unlock();
        claimAll(*job);
        lock.lock();
        // Every task is claimed: no one else needs to find this job.
        m_jobs.erase(std::remove(m_jobs.begin(), m_jobs.end(), job), m_jobs.end());
        --job->workers;
        if (job->workers == 0) {
            m_done.notify_all();
        }
    }
}

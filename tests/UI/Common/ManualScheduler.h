// A scheduler whose clock moves only when the test says: delayed calls run in time order as it advances.
#pragma once

#include "UI/Common/Scheduler.h"

#include <map>
#include <memory>
#include <utility>

class ManualScheduler final : public Scheduler {
public:
    qint64 nowMs() const override { return m_now; }

    TaskRef after(int ms, std::function<void()> fn) override
    {
        auto alive = std::make_shared<bool>(true);
        m_pending.emplace(std::make_pair(m_now + ms, m_sequence++), Pending{std::move(fn), alive});
        return std::make_unique<Handle>(alive);
    }

    // Moves the clock forward by ms, running every call that falls due on the way, each at its own time.
    void advance(qint64 ms)
    {
        const qint64 target = m_now + ms;
        while (!m_pending.empty() && m_pending.begin()->first.first <= target) {
            auto node = m_pending.extract(m_pending.begin());
            m_now = node.key().first;
            if (*node.mapped().alive) {
                *node.mapped().alive = false;
                node.mapped().fn();
            }
        }
        m_now = target;
    }

    // Calls waiting and not cancelled.
    int pendingCount() const
    {
        int count = 0;
        for (const auto& [key, pending] : m_pending)
            count += *pending.alive ? 1 : 0;
        return count;
    }

private:
    struct Pending {
        std::function<void()> fn;
        std::shared_ptr<bool> alive;
    };
    class Handle final : public Task {
    public:
        explicit Handle(std::shared_ptr<bool> alive) : m_alive(std::move(alive)) {}
        ~Handle() override { *m_alive = false; }

    private:
        std::shared_ptr<bool> m_alive;
    };

    qint64 m_now = 0;
    qint64 m_sequence = 0;
    std::map<std::pair<qint64, qint64>, Pending> m_pending;
};

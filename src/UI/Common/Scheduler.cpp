// The real scheduler: single-shot QTimers and a steady clock.
#include "UI/Common/Scheduler.h"

#include <QElapsedTimer>
#include <QTimer>

namespace {

class TimerTask final : public Scheduler::Task {
public:
    TimerTask(int ms, std::function<void()> fn) : m_timer(new QTimer)
    {
        m_timer->setSingleShot(true);
        m_timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_timer, &QTimer::timeout, m_timer, std::move(fn));
        m_timer->start(ms);
    }
    // The call may drop this very task from inside the timer's signal: the timer goes later.
    ~TimerTask() override
    {
        m_timer->stop();
        m_timer->disconnect();
        m_timer->deleteLater();
    }

private:
    QTimer* m_timer;
};

class SystemScheduler final : public Scheduler {
public:
    SystemScheduler() { m_clock.start(); }
    qint64 nowMs() const override { return m_clock.elapsed(); }
    TaskRef after(int ms, std::function<void()> fn) override
    {
        return std::make_unique<TimerTask>(ms, std::move(fn));
    }

private:
    QElapsedTimer m_clock;
};

} // namespace

Scheduler& Scheduler::system()
{
    static SystemScheduler scheduler;
    return scheduler;
}

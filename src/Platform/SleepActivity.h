// Keeping the machine and its display awake while something records: a logind sleep/idle inhibition and
// a screensaver inhibition over D-Bus, held for the life of one object.
#pragma once

#include <QString>

#include <memory>

class SleepActivity {
public:
    // Asks logind (system bus) and the screensaver (session bus) not to sleep or blank, giving reason.
    // Any thread; returns at once: connecting to the buses and every call run on the sleep thread of
    // their own, which a bus that never answers keeps waiting, nobody else. Without D-Bus, or when a
    // service is absent, that part does nothing, silently.
    explicit SleepActivity(const QString& reason);
    // Ends both inhibitions, also those whose answer has not arrived yet (they end when it does). Returns
    // at once.
    ~SleepActivity();

    SleepActivity(const SleepActivity&) = delete;
    SleepActivity& operator=(const SleepActivity&) = delete;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

// Bounded waits for tests on the main thread: run the calls posted to it until a condition holds or a
// deadline passes. Never a bare event loop.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

// Processes main-thread events until pred holds or timeoutMs passed; the final result of pred. The default
// is generous: on a crowded machine (the whole suite beside busy loops) milliseconds of work take seconds.
template <typename Pred>
bool pumpUntil(Pred pred, int timeoutMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() >= timeoutMs) {
            return pred();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// Processes the events posted to the main thread for about ms milliseconds.
inline void pumpFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

// Hops from worker threads to the Qt main thread.
#pragma once

#include <QObject>

#include <functional>

// True on the thread of the application object (false when there is none).
bool isMainThread();

// Runs fn on the main thread later. With a context object, the call is dropped if the context is gone
// by then (the block holds its target weakly). Any thread; never blocks. False when there is no
// application or it is shutting down.
bool onMain(std::function<void()> fn, const QObject* context = nullptr);

// Runs fn on the main thread and waits until it has run. Returns false, without running fn, when called
// on the main thread itself, when there is no application, or when the application shuts down before
// the main thread got to it: a worker never hangs on a quitting application.
bool onMainSync(const std::function<void()>& fn);

// Marks the application as shutting down (also done when it emits aboutToQuit): pending and later
// onMainSync calls fail at once.
void markMainThreadShuttingDown();

// Undoes markMainThreadShuttingDown, for tests that go on using the application afterwards.
void clearMainThreadShuttingDownForTesting();

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the main thread (a self-pipe read by a socket
// notifier), so that a logout or a terminal's Ctrl+C takes the application's quit road.
#pragma once

#include <QObject>

class QSocketNotifier;

class UnixSignalWatcher : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; one watcher per process. Main thread.
    explicit UnixSignalWatcher(QObject* parent = nullptr);
    ~UnixSignalWatcher() override;

signals:
    void received(int signal);

private:
    void readPipe();

    QSocketNotifier* m_notifier = nullptr;
};

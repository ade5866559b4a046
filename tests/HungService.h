// A desktop service that accepts connections and never answers (a hung system bus or sound server), or,
// when told, closes each connection at once (a failing one): a listening Unix socket of the test's own.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

class HungService {
public:
    enum class Answer { Never, CloseAtOnce };

    // Listens at once. A connection left unanswered for giveUpMs is closed (so that a caller that waits
    // for it, which a test is there to catch, comes back at last) and gaveUp() says so.
    explicit HungService(Answer answer = Answer::Never, int giveUpMs = 20'000) : m_answer(answer), m_giveUpMs(giveUpMs)
    {
        m_path = m_dir.filePath("service.socket").toStdString();
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, m_path.c_str(), sizeof(address.sun_path) - 1);
        m_listening = m_listener >= 0 && ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0
                      && ::listen(m_listener, 16) == 0;
        if (m_listening)
            m_thread = std::thread([this] { serve(); });
    }
    ~HungService()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        closeAll();
        if (m_listener >= 0)
            ::close(m_listener);
    }
    HungService(const HungService&) = delete;
    HungService& operator=(const HungService&) = delete;

    bool isListening() const { return m_listening; }
    QByteArray path() const { return QByteArray::fromStdString(m_path); }
    // As DBUS_SYSTEM_BUS_ADDRESS / DBUS_SESSION_BUS_ADDRESS and as PULSE_SERVER.
    QByteArray busAddress() const { return "unix:path=" + path(); }
    QByteArray pulseServer() const { return "unix:" + path(); }

    int accepted() const { return m_accepted; }
    // True once an unanswered connection was closed because nobody was released from it in time.
    bool gaveUp() const { return m_gaveUp; }
    // Ends every connection: the callers that wait on them come back, and the process can end.
    void closeAll()
    {
        std::lock_guard lock(m_mutex);
        for (int fd : m_open)
            ::close(fd);
        m_open.clear();
    }

private:
    void serve()
    {
        using Clock = std::chrono::steady_clock;
        Clock::time_point firstOpen{};
        while (!m_stop) {
            pollfd listener{m_listener, POLLIN, 0};
            if (::poll(&listener, 1, 50) > 0) {
                const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    ++m_accepted;
                    if (m_answer == Answer::CloseAtOnce) {
                        ::close(fd);
                    } else {
                        std::lock_guard lock(m_mutex);
                        if (m_open.empty())
                            firstOpen = Clock::now();
                        m_open.push_back(fd);
                    }
                }
            }
            std::lock_guard lock(m_mutex);
            if (!m_open.empty() && Clock::now() - firstOpen > std::chrono::milliseconds(m_giveUpMs)) {
                m_gaveUp = true;
                for (int fd : m_open)
                    ::close(fd);
                m_open.clear();
            }
        }
    }

    const Answer m_answer;
    const int m_giveUpMs;
    QTemporaryDir m_dir;
    std::string m_path;
    int m_listener = -1;
    bool m_listening = false;
    std::thread m_thread;
    std::atomic<bool> m_stop = false;
    std::atomic<int> m_accepted = 0;
    std::atomic<bool> m_gaveUp = false;
    std::mutex m_mutex;
    std::vector<int> m_open; // called locked
};

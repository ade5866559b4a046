// An X server of the test's own with a window manager on it: Xvfb on a display it picks itself, and openbox,
// for tests of what a user meets on a real desktop (floating windows, activation, the window manager's
// placing). Stopped again, window manager first, when the object goes.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

class OwnXServer {
public:
    OwnXServer() = default;
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;
    ~OwnXServer()
    {
        stop(m_windowManager);
        stop(m_server);
        if (!m_ready.empty()) {
            ::unlink(m_ready.c_str());
            ::rmdir(m_folder.c_str());
        }
    }

    // Starts the server with a screen of the given size ("1920x1080x24") and the window manager, and waits
    // (a minute at most) until the window manager manages the screen. False with the reason otherwise.
    bool start(const std::string& screen, std::string* error)
    {
        int pipe[2];
        if (::pipe(pipe) != 0) {
            return fail(error, "no pipe");
        }
        // The server writes its display number on the descriptor given, once it accepts clients.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, pipe[0]);
        m_server = spawn("Xvfb", {"-displayfd", std::to_string(pipe[1]), "-screen", "0", screen, "-nolisten", "tcp"},
                         &actions, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe[1]);
        std::string number;
        pollfd readable{pipe[0], POLLIN, 0};
        char c = 0;
        while (::poll(&readable, 1, kWaitMs) > 0 && ::read(pipe[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        ::close(pipe[0]);
        if (m_server < 0 || number.empty()) {
            return fail(error, "Xvfb did not start (scripts/setup installs it)");
        }
        m_display = ":" + number;

        // openbox runs its start-up command once it manages the screen: that command marks it ready.
        char folder[] = "/tmp/tk-openbox-XXXXXX";
        if (!::mkdtemp(folder)) {
            return fail(error, "no folder for the window manager's mark");
        }
        m_folder = folder;
        m_ready = m_folder + "/ready";
        std::vector<std::string> variables{"DISPLAY=" + m_display};
        for (char** v = environ; *v; ++v) {
            if (std::string(*v).rfind("DISPLAY=", 0) != 0) {
                variables.emplace_back(*v);
            }
        }
        std::vector<char*> environment;
        for (std::string& v : variables) {
            environment.push_back(v.data());
        }
        environment.push_back(nullptr);
        m_windowManager = spawn("openbox", {"--sm-disable", "--startup", "touch " + m_ready}, nullptr, environment.data());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        struct stat mark {};
        while (::stat(m_ready.c_str(), &mark) != 0) {
            if (m_windowManager < 0 || std::chrono::steady_clock::now() > deadline) {
                return fail(error, "openbox did not start (scripts/setup installs it)");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    // ":N", the server's display.
    const std::string& display() const { return m_display; }

private:
    static constexpr int kWaitMs = 60'000; // a loaded machine may take long to start a server

    static pid_t spawn(const std::string& program, std::vector<std::string> args,
                       const posix_spawn_file_actions_t* actions, char* const* environment)
    {
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        pid_t pid = -1;
        return posix_spawnp(&pid, program.c_str(), actions, nullptr, argv.data(), environment) == 0 ? pid : -1;
    }

    static void stop(pid_t& pid)
    {
        if (pid <= 0) {
            return;
        }
        ::kill(pid, SIGTERM);
        for (int i = 0; i < 100 && ::waitpid(pid, nullptr, WNOHANG) == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (::waitpid(pid, nullptr, WNOHANG) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }

    static bool fail(std::string* error, const char* reason)
    {
        if (error) {
            *error = reason;
        }
        return false;
    }

    pid_t m_server = -1;
    pid_t m_windowManager = -1;
    std::string m_display;
    std::string m_folder;
    std::string m_ready;
};

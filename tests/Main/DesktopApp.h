// The real takekeeper binary on a desktop of a test's own: an X server with openbox, the application's
// folders and scenario, and the tools (xdotool, xwininfo) a test looks and presses with, as an operator
// would. A fixture derives from it beside its gtest base and starts it in its SetUp.
#pragma once

#include "AppFolders.h"
#include "OwnXServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QSize>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>

class DesktopApp {
public:
    static constexpr int kWaitMs = 60'000; // a loaded machine may take long to start, record or map a window

    // Waits for done, a minute at most unless told.
    static bool waitFor(const std::function<bool()>& done, int timeoutMs = kWaitMs) { return QTest::qWaitFor(done, timeoutMs); }

protected:
    // The X server with openbox on a screen of that size, the application on it with scenario, and its
    // main window mapped. Fails the test, with the reason, when a tool is missing or nothing comes.
    void startApp(QSize screen, const char* scenario, std::initializer_list<const char*> moreTools = {})
    {
        for (const char* tool : {"xdotool", "xwininfo", "Xvfb", "openbox"})
            ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << ": scripts/setup installs it";
        for (const char* tool : moreTools)
            ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << ": scripts/setup installs it";
        std::string error;
        const QString size = QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height());
        ASSERT_TRUE(xserver.start(size.toStdString(), &error)) << error;
        ASSERT_TRUE(AppFolders::prepare(dir, scenario));
        app.setProcessEnvironment(AppFolders::environment(dir, QString::fromStdString(xserver.display())));
        app.start(TK_TAKEKEEPER_BINARY, {});
        ASSERT_TRUE(app.waitForStarted(kWaitMs));
        ASSERT_TRUE(waitFor([&] { return !(mainWindow = visibleWindow("^Takekeeper$")).isEmpty(); }))
            << app.readAllStandardError().toStdString();
    }

    // Ends the application as the system would (SIGTERM), killed if it does not end.
    void stopApp()
    {
        if (app.state() != QProcess::NotRunning) {
            app.terminate();
            if (!app.waitForFinished(kWaitMs)) {
                app.kill();
                app.waitForFinished();
            }
        }
    }

    // What a tool on the test's display prints. The tools read window titles in their locale's encoding:
    // a UTF-8 one, whatever the test was started with.
    QByteArray run(const QString& tool, const QStringList& args) const
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", QString::fromStdString(xserver.display()));
        env.insert("LC_ALL", "C.UTF-8");
        process.setProcessEnvironment(env);
        process.start(tool, args);
        process.waitForFinished(kWaitMs);
        return process.readAllStandardOutput();
    }
    QString runText(const QString& tool, const QStringList& args) const { return QString::fromUtf8(run(tool, args)); }
    void xdotool(const QStringList& args) const { run("xdotool", args); }
    QString visibleWindow(const QString& title) const
    {
        return runText("xdotool", {"search", "--onlyvisible", "--name", title}).split('\n', Qt::SkipEmptyParts).value(0);
    }
    QString activeWindow() const { return runText("xdotool", {"getactivewindow"}).trimmed(); }
    QString activeWindowName() const { return runText("xdotool", {"getactivewindow", "getwindowname"}).trimmed(); }
    QString panel() const { return visibleWindow(QStringLiteral("^테이크$")); }

    // Ctrl+, from the active main window, then a click on the recording tab, the second of the tab bar at
    // the settings window's top left; settings is that window, which has grown to the tab.
    void openRecordingSettings(QString& settings)
    {
        xdotool({"key", "ctrl+comma"});
        ASSERT_TRUE(waitFor([&] { return activeWindowName() == "Takekeeper 설정"; })) << activeWindowName().toStdString();
        settings = activeWindow();
        const QRect general = geometry(settings);
        xdotool({"mousemove", QString::number(general.x() + 111), QString::number(general.y() + 24), "click", "1"});
        ASSERT_TRUE(waitFor([&] { return geometry(settings).height() > general.height(); }));
    }

    // Where the X server has the window's content, and its size (what xwininfo reads from the server).
    QRect geometry(const QString& window) const
    {
        const QString info = runText("xwininfo", {"-id", window});
        auto number = [&](const char* label) {
            const QRegularExpressionMatch m = QRegularExpression(QString(label) + R"(:\s+(-?\d+))").match(info);
            return m.hasMatch() ? m.captured(1).toInt() : -100000;
        };
        return {number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height")};
    }

    // True once the settings file holds every one of entries, as the application writes them: a camera's
    // letter, read from its picture and stored under its device's name, is "cameraName.Foot%20Camera%201=A".
    bool stored(std::initializer_list<const char*> entries) const
    {
        QFile file(dir.filePath("settings.ini"));
        const QByteArray settings = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        return std::all_of(entries.begin(), entries.end(), [&](const char* entry) { return settings.contains(entry); });
    }

    // The movies in the take folder and its dated folders.
    QStringList movies() const
    {
        QStringList found;
        QDir root(dir.filePath("Takes"));
        for (const QString& sub : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            for (const QString& name : QDir(root.filePath(sub)).entryList({"*.mov"}, QDir::Files))
                found << QDir(root.filePath(sub)).filePath(name);
        for (const QString& name : root.entryList({"*.mov"}, QDir::Files))
            found << root.filePath(name);
        return found;
    }
    int movieCount() const { return int(movies().size()); }

    OwnXServer xserver;
    QTemporaryDir dir;
    QProcess app;
    QString mainWindow;
};

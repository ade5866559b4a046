// Test entry point: a Qt application object for queued calls, and a settings store of the test's own.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#ifdef TK_TEST_GUI
#include "OwnXServer.h"

#include <QApplication>

#include <cstdio>
#include <memory>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include "Platform/ServiceThread.h"
#include "Platform/Settings.h"

int main(int argc, char** argv)
{
    qputenv("OMP_THREAD_LIMIT", "1");
#ifdef TK_TEST_GUI
    // Tests of floating windows and the keyboard between windows ask for an X server of their own with a
    // window manager (TAKEKEEPER_TEST_X names its screen, "1920x1080x24"); it outlives the application object.
    std::unique_ptr<OwnXServer> xserver;
    if (const QByteArray screen = qgetenv("TAKEKEEPER_TEST_X"); !screen.isEmpty()) {
        xserver = std::make_unique<OwnXServer>();
        std::string error;
        if (!xserver->start(screen.toStdString(), &error)) {
            std::fprintf(stderr, "no X server for the tests: %s\n", error.c_str());
            return 1;
        }
        qputenv("DISPLAY", QByteArray::fromStdString(xserver->display()));
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    // CTest's test discovery runs the executable without the tests' environment: no display either way.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
#endif
    TestApplication app(argc, argv);
    QTemporaryDir home;
    // Never the user's own settings: every test process starts from an empty store.
    Settings::useFile(home.filePath("settings.ini"));
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Qt Multimedia and Qt D-Bus are not torn down under a service thread that is still at work: a process
    // whose sound server or bus keeps such a thread waiting ends without the libraries' teardown.
    if (!endServiceThreads(10000)) {
        std::fflush(nullptr);
        std::_Exit(result);
    }
    return result;
}

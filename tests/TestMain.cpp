// Test entry point: a Qt application object for queued calls, and a settings store of the test's own.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#ifdef TK_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include "Platform/Settings.h"

int main(int argc, char** argv)
{
    qputenv("OMP_THREAD_LIMIT", "1");
#ifdef TK_TEST_GUI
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
    return RUN_ALL_TESTS();
}

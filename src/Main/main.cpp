// Takekeeper's entry point: the application object, its settings' appearance and the main window.
#include "Main/BuildInfo.h"
#include "Main/TakekeeperApplication.h"
#include "Platform/ServiceThread.h"
#include "Platform/Settings.h"

#include <QApplication>
#include <QFont>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

// How long the end waits at most for the threads of the desktop's services when the quit left time for it.
constexpr std::chrono::milliseconds kServiceEndWait(2000);

} // namespace

int main(int argc, char** argv)
{
    // Text recognition must not start OpenMP threads of its own (they stall under encoder load).
    qputenv("OMP_THREAD_LIMIT", "1");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Takekeeper"));
    BuildInfo::identify(app);
    QApplication::setQuitOnLastWindowClosed(false);
    // Hangul needs a font that has it; NanumGothic carries Latin too.
    QFont font(QStringLiteral("NanumGothic"));
    font.setFamilies({QStringLiteral("NanumGothic"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(13);
    QApplication::setFont(font);
    TakekeeperApplication::installQtTranslations(app);

    int code = 0;
    std::optional<std::chrono::steady_clock::time_point> quitDeadline;
    {
        TakekeeperApplication takekeeper;
        takekeeper.show();
        code = app.exec();
        quitDeadline = takekeeper.exitDeadline();
    }
    // Every movie is closed by now: the quit closes them before the event loop ends. Qt Multimedia and
    // Qt D-Bus must not be torn down under a thread that a sound server or a bus keeps waiting (their
    // teardown would wait too, or crash), so a process whose service threads are not done in time ends
    // here, without the libraries' own teardown.
    const auto now = std::chrono::steady_clock::now();
    const auto left = std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(quitDeadline.value_or(now + kServiceEndWait) - now),
                                 std::chrono::milliseconds(0), kServiceEndWait);
    if (!endServiceThreads(int(left.count()))) {
        Settings::shared().sync(); // what the store still holds back is written first
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}

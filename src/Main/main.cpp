// Takekeeper's entry point: the application object, its settings' appearance and the main window.
#include "Main/BuildInfo.h"
#include "Main/TakekeeperApplication.h"
#include "Platform/AudioOutput.h"
#include "Platform/Settings.h"

#include <QApplication>
#include <QFont>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

// How long the end waits at most for the sound layer's threads when the quit left time for it.
constexpr std::chrono::milliseconds kAudioEndWait(2000);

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
    // Every movie is closed by now: the quit closes them before the event loop ends. Qt Multimedia must
    // not be torn down under a thread that a sound server keeps waiting (its teardown would wait too, or
    // crash), so a process whose audio threads are not done in time ends here, without the libraries'
    // own teardown.
    const auto now = std::chrono::steady_clock::now();
    const auto left = std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(quitDeadline.value_or(now + kAudioEndWait) - now),
                                 std::chrono::milliseconds(0), kAudioEndWait);
    if (!waitForAudioThreads(int(left.count()))) {
        Settings::shared().sync(); // what the store still holds back is written first
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}

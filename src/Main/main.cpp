// Takekeeper's entry point: the application object, its settings' appearance and the main window.
#include "Main/BuildInfo.h"
#include "Main/TakekeeperApplication.h"

#include <QApplication>
#include <QFont>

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

    TakekeeperApplication takekeeper;
    takekeeper.show();
    return app.exec();
}

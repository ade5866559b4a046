// Writes the photographed-looking slate pictures under tests/data/slates: a clapperboard in a busy
// scene under perspective, slightly out of focus, JPEG-compressed. Named "<scene>_<take>_<look>.jpg".
#include "Vision/TextPictures.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

using namespace TextPictures;

int main(int argc, char** argv)
{
    // Set before QGuiApplication is constructed, because that is when Qt picks its platform
    // plugin; offscreen lets the pictures be painted on a machine without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_slate_pictures <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    struct Picture {
        Slate slate;
        quint32 seed;
        double tilt;
        bool blur;
        int quality;
        const char* look;
    } pictures[] = {
        {{QStringLiteral("12A"), QStringLiteral("14"), false}, 31, 0.06, true, 70, "light"},
        {{QStringLiteral("27"), QStringLiteral("22"), true}, 32, 0.08, false, 60, "dark"},
        {{QStringLiteral("4B"), QStringLiteral("31"), false}, 33, 0.12, true, 45, "tilted"},
    };
    // Each entry carries its own seed, tilt and JPEG quality, so one look can be changed without
    // altering the others.
    for (const Picture& p : pictures) {
        QImage image = slateInPicture(p.slate, QSize(1280, 720), p.seed, p.tilt);
        if (p.blur) {
            image = blurred(image);
        }
        // Scene and take in the name are the ones handed to the drawing, so the first entry
        // becomes "12A_14_light.jpg".
        const QString name = QStringLiteral("%1_%2_%3.jpg").arg(p.slate.scene, p.slate.take, QLatin1String(p.look));
        // QImage::save does not create folders, so the target must exist already; the first
        // failure ends the run with 1 and leaves earlier pictures in place.
        if (!image.save(folder.filePath(name), "JPEG", p.quality)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(name));
            return 1;
        }
    }
    return 0;
}

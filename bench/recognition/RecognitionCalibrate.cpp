// Prints what the recogniser reads, with mapped confidences and raw timings, on rendered samples: real
// display text, slates, camera letters, and busy pictures without any text (the noise the confidence
// threshold must keep out).
#include "Vision/TesseractRecognizer.h"
#include "Vision/TextPictures.h"

#include <QGuiApplication>

#include <chrono>
#include <cstdio>

using namespace TextPictures;

namespace {

// Runs one scan on the calling thread and prints a heading with the time, then one row per line
// read: confidence, box as x, y, width and height, and text. Without a region the request's
// regionOfInterest stays empty.
void show(TesseractEngine& engine, const char* name, const QImage& image, RecognitionLevel level,
          std::optional<QRectF> roi = std::nullopt)
{
    // Converted before the clock starts, so the printed time covers readFrame alone.
    const PixelBufferRef frame = imageToUyvy(image);
    RecognitionRequest request;
    request.level = level;
    request.regionOfInterest = roi;
    const auto start = std::chrono::steady_clock::now();
    const auto lines = TesseractRecognizer::readFrame(engine, *frame, request);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("== %s (%s, %.0f ms)\n", name, level == RecognitionLevel::Fast ? "fast" : "accurate", ms);
    // An empty optional means the scan itself failed; an empty list is a valid result and leaves
    // just the heading, which is the wanted outcome for the noise pictures.
    if (!lines) {
        std::printf("   failed\n");
        return;
    }
    for (const RecognizedText& line : *lines) {
        std::printf("   %.2f  [%.3f %.3f %.3f %.3f]  %s\n", line.confidence, line.boundingBox.x(),
                    line.boundingBox.y(), line.boundingBox.width(), line.boundingBox.height(),
                    qPrintable(line.text));
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Has to precede QGuiApplication, which chooses its platform plugin while it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // One engine serves all the samples in turn, so its start-up is not part of any printed time.
    TesseractEngine engine;
    if (!engine.init()) {
        std::printf("no engine\n");
        return 1;
    }
    const QSize hd(1920, 1080);
    // The optional first argument picks one group: osd, noise, slate or camera. Without it all
    // four run; an unknown word matches none, so nothing is scanned.
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    auto wanted = [&](const char* group) { return only.isEmpty() || only == QLatin1String(group); };

    if (wanted("osd")) {
        for (int size : {24, 32, 44, 60}) {
            // The labels move up as they grow: y is 1032 for size 24 and 960 for size 60, which
            // leaves twice the size between y and the lower edge.
            const int y = 1080 - size * 2;
            const QImage image = cameraDisplay(
                hd, {{QStringLiteral("● REC"), {60, y}, size, QColor(230, 30, 30), QStringLiteral("DejaVu Sans"), true},
                     {QStringLiteral("24FPS"), {500, y}, size, Qt::white},
                     {QStringLiteral("00:01:02:03"), {900, y}, size, Qt::white},
                     {QStringLiteral("STBY"), {1500, y}, size, QColor(60, 220, 60)}},
                size);
            show(engine, qPrintable(QStringLiteral("osd busy %1px").arg(size)), image, RecognitionLevel::Fast);
        }
        QImage black = plainBackground(hd, Qt::black);
        drawLabels(black, {{QStringLiteral("REC"), {80, 1000}, 36, QColor(230, 30, 30)},
                           {QStringLiteral("48FPS"), {400, 1000}, 36, QColor(255, 200, 0)},
                           {QStringLiteral("LINK OK 5.8GHZ"), {1200, 60}, 36, Qt::white}});
        show(engine, "osd black", black, RecognitionLevel::Fast);
    }
    if (wanted("noise")) {
        // The same picture goes through both levels, so their rows can be compared; a row with
        // text here is a false reading, and its confidence is what the threshold has to exceed.
        for (quint32 seed : {11u, 12u, 13u, 14u, 15u}) {
            const QImage image = busyBackground(hd, seed);
            show(engine, qPrintable(QStringLiteral("noise %1").arg(seed)), image, RecognitionLevel::Fast);
            show(engine, qPrintable(QStringLiteral("noise %1").arg(seed)), image, RecognitionLevel::Accurate);
        }
    }
    if (wanted("slate")) {
        Slate light;
        show(engine, "slate light", slateInPicture(light, hd, 3), RecognitionLevel::Accurate);
        Slate dark;
        dark.darkBoard = true;
        dark.scene = QStringLiteral("7");
        dark.take = QStringLiteral("12");
        show(engine, "slate dark", slateInPicture(dark, hd, 4), RecognitionLevel::Accurate);
        // Differs from the first light slate in seed and tilt as well as in blur, so the two
        // results do not isolate the effect of the blur.
        show(engine, "slate light blurred", blurred(slateInPicture(light, hd, 5, 0.1)), RecognitionLevel::Accurate);
    }
    if (wanted("camera")) {
        for (const char* text : {"A", "B_001", "C 001"}) {
            const QImage image = cameraDisplay(hd, {{QString::fromLatin1(text), {40, 960}, 56, Qt::white,
                                                     QStringLiteral("DejaVu Sans"), true},
                                                    {QStringLiteral("ISO 800"), {600, 970}, 40, Qt::white}},
                                               21);
            // The region spans 0.55 of the width and 0.15 of the height, 1056 by 162 pixels of
            // this frame, so the time is for a partial scan and not for the whole picture.
            show(engine, text, image, RecognitionLevel::Accurate, QRectF(0, 0, 0.55, 0.15));
        }
    }
    return 0;
}

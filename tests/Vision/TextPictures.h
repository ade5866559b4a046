// Camera-like pictures with text, drawn with the fonts on the machine, for recognition tests and the
// recognition benchmark: displays with status words, busy backgrounds and clapperboards.
#pragma once

#include "Platform/ImageConversion.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QTransform>

#include <vector>

namespace TextPictures {

// One piece of text placed by its top-left corner, in pixels of the picture.
struct Label {
    QString text;
    QPoint topLeft;
    int pixelSize = 40;
    QColor color = Qt::white;
    QString family = QStringLiteral("DejaVu Sans");
    bool bold = false;
};

// A photo-like busy picture: soft colour gradients, random shapes and grain, the same for a seed.
// Grain as a camera's: every pixel up to amplitude lighter or darker.
inline void addGrain(QImage& image, int amplitude, QRandomGenerator& random)
{
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grain = int(random.bounded(2 * amplitude + 1)) - amplitude;
            const QRgb p = line[x];
            line[x] = qRgb(std::clamp(qRed(p) + grain, 0, 255), std::clamp(qGreen(p) + grain, 0, 255),
                           std::clamp(qBlue(p) + grain, 0, 255));
        }
    }
}

inline QImage busyBackground(QSize size, quint32 seed)
{
    QRandomGenerator random(seed);
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, size.width(), size.height());
    sky.setColorAt(0, QColor(70, 90, 110));
    sky.setColorAt(1, QColor(120, 100, 80));
    painter.fillRect(image.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 60; ++i) {
        const QColor colour(random.bounded(40, 200), random.bounded(40, 200), random.bounded(40, 200), 150);
        painter.setBrush(colour);
        painter.setPen(Qt::NoPen);
        const int w = random.bounded(size.width() / 20, size.width() / 4);
        const int h = random.bounded(size.height() / 20, size.height() / 4);
        const QRect r(random.bounded(size.width()), random.bounded(size.height()), w, h);
        if (i % 2) {
            painter.drawEllipse(r);
        } else {
            painter.drawRect(r);
        }
    }
    painter.end();
    addGrain(image, 10, random);
    return image;
}

inline QImage plainBackground(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

inline void drawLabels(QImage& image, const std::vector<Label>& labels)
{
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (const Label& label : labels) {
        QFont font(label.family);
        font.setPixelSize(label.pixelSize);
        font.setBold(label.bold);
        painter.setFont(font);
        painter.setPen(label.color);
        const QFontMetrics metrics(font);
        painter.drawText(label.topLeft + QPoint(0, metrics.ascent()), label.text);
    }
}

// A camera's output with its status display: a busy picture and text in the lower band.
inline QImage cameraDisplay(QSize size, const std::vector<Label>& labels, quint32 seed = 1)
{
    QImage image = busyBackground(size, seed);
    drawLabels(image, labels);
    return image;
}

struct Slate {
    QString scene = QStringLiteral("12A");
    QString take = QStringLiteral("3");
    bool darkBoard = false; // white chalk-like writing on a black board
};

// The clapper's stick across the top of a board: black with slanted white stripes, each a width / stripes
// wide, stick pixels high.
inline void drawClapperStick(QPainter& painter, int width, int stick, int stripes)
{
    painter.fillRect(QRect(0, 0, width, stick), Qt::black);
    const int w = width / stripes;
    for (int i = 0; i < stripes + 2; ++i) {
        QPainterPath stripe;
        stripe.moveTo(i * w - w / 2, 0);
        stripe.lineTo(i * w + w / 2, 0);
        stripe.lineTo(i * w, stick);
        stripe.lineTo(i * w - w, stick);
        stripe.closeSubpath();
        painter.fillPath(stripe, i % 2 ? Qt::white : Qt::black);
    }
}

// A clapperboard: striped sticks above a board with the label grid ("SCENE", "TAKE", "ROLL", "CAM")
// drawn flat, to be placed into a picture.
inline QImage clapperboard(const Slate& slate, QSize size = QSize(900, 640))
{
    QImage board(size, QImage::Format_ARGB32);
    board.fill(Qt::transparent);
    QPainter painter(&board);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor paper = slate.darkBoard ? QColor(25, 25, 28) : QColor(238, 238, 232);
    const QColor ink = slate.darkBoard ? QColor(235, 235, 235) : QColor(20, 20, 25);
    const int stick = size.height() / 8;
    drawClapperStick(painter, size.width(), stick, 8);
    const QRect body(0, stick, size.width(), size.height() - stick);
    painter.fillRect(body, paper);
    painter.setPen(QPen(ink, 4));
    const int rowHeight = body.height() / 3;
    painter.drawLine(0, body.top() + rowHeight, size.width(), body.top() + rowHeight);
    painter.drawLine(0, body.top() + 2 * rowHeight, size.width(), body.top() + 2 * rowHeight);
    // Labels stand above their values, one field per row, so a label's value is the next line read.
    auto cell = [&](const QString& label, const QString& value, QPoint origin, int width) {
        QFont small(QStringLiteral("DejaVu Sans"));
        small.setPixelSize(rowHeight / 5);
        small.setBold(true);
        painter.setFont(small);
        painter.drawText(origin + QPoint(16, rowHeight / 5 + 10), label);
        QFont big(QStringLiteral("DejaVu Sans"));
        big.setPixelSize(rowHeight / 2);
        big.setBold(true);
        painter.setFont(big);
        painter.drawText(origin + QPoint(width / 4, rowHeight - 20), value);
    };
    cell(QStringLiteral("SCENE"), slate.scene, body.topLeft(), size.width());
    cell(QStringLiteral("TAKE"), slate.take, body.topLeft() + QPoint(0, rowHeight), size.width());
    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(rowHeight / 4);
    painter.setFont(title);
    painter.drawText(QRect(body.left(), body.top() + 2 * rowHeight, body.width(), rowHeight), Qt::AlignCenter,
                     QStringLiteral("PROD. NIGHT FERRY   DIR. J. PARK"));
    return board;
}

// The board placed into a busy picture under a mild perspective, as a camera sees one held up.
inline QImage slateInPicture(const Slate& slate, QSize size, quint32 seed, double tilt = 0.06)
{
    QImage picture = busyBackground(size, seed);
    const QImage board = clapperboard(slate);
    const double w = size.width() * 0.5;
    const double h = w * board.height() / board.width();
    const QPointF origin((size.width() - w) / 2, (size.height() - h) / 2);
    QPolygonF from(QRectF(board.rect()));
    from.removeLast();
    QPolygonF to;
    to << origin + QPointF(0, 0) << origin + QPointF(w, h * tilt) << origin + QPointF(w, h * (1 - tilt))
       << origin + QPointF(0, h);
    QTransform transform;
    QTransform::quadToQuad(from, to, transform);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(transform);
    painter.drawImage(0, 0, board);
    return picture;
}

// board drawn into picture as held up before the camera: width pixels wide, its middle at centre,
// turned by rotation degrees, its right side shorter than its left by perspective of its height.
inline void holdUp(QImage& picture, const QImage& board, QPointF centre, double width, double rotation,
                   double perspective)
{
    const double w = width;
    const double h = w * board.height() / board.width();
    const double p = perspective;
    QPolygonF from(QRectF(board.rect()));
    from.removeLast();
    QPolygonF to;
    to << QPointF(-w / 2, -h / 2) << QPointF(w / 2, -h / 2 + h * p) << QPointF(w / 2, h / 2 - h * p)
       << QPointF(-w / 2, h / 2);
    QTransform square;
    QTransform::quadToQuad(from, to, square);
    QTransform place;
    place.translate(centre.x(), centre.y());
    place.rotate(rotation);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(square * place);
    painter.drawImage(0, 0, board);
}

// A 3 × 3 box blur, as a lens slightly out of focus.
inline QImage blurred(const QImage& source)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    QImage out = image;
    for (int y = 1; y + 1 < image.height(); ++y) {
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 1; x + 1 < image.width(); ++x) {
            int r = 0, g = 0, b = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                const auto* src = reinterpret_cast<const QRgb*>(image.constScanLine(y + dy));
                for (int dx = -1; dx <= 1; ++dx) {
                    r += qRed(src[x + dx]);
                    g += qGreen(src[x + dx]);
                    b += qBlue(src[x + dx]);
                }
            }
            dst[x] = qRgb(r / 9, g / 9, b / 9);
        }
    }
    return out;
}

} // namespace TextPictures

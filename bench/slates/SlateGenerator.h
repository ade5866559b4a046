// Draws varied clapperboards and camera outputs of our own, for the slate score benchmark and the test
// pictures: machine fonts and a rough hand-drawn hand, board colours, labels beside or above their values,
// rotation, perspective, blur, noise and JPEG over busy backgrounds, and boards that must not report.
// Cluttered boards carry what real boards carry besides their fields: a date, a time, numbers in other
// cells, a production title with numbers in it, values written by hand beside printed labels.
// The same seed always draws the same picture.
#pragma once

#include "Vision/TextPictures.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QTransform>

#include <cmath>
#include <optional>
#include <vector>

namespace SlateGenerator {

enum class Hand { Sans, Serif, Mono, Rough };
enum class Layout {
    Beside,     // "SCENE 12A" rows, label left of its value
    Above,      // a row of small labels over a row of big values
    Short,      // "SC 12A" / "TK 3", beside
    NoTake,     // a board with a scene and a roll, no take: must not report
    NoScene,    // a board with a take and a roll, no scene: must not report
    PageOfText, // a printed page: must not report
};

struct SlateDesign {
    quint32 seed = 1;
    Layout layout = Layout::Beside;
    Hand hand = Hand::Sans;
    QString scene;
    QString take;
    QString roll;
    QString camera;
    bool darkBoard = false;
    QColor board;
    QColor ink;
    bool hashPrefix = false; // "#3" for the take, "#12A" for the scene
    double boardShare = 0.45; // board width over frame width
    double rotation = 0.0;    // degrees
    double perspective = 0.0; // how much one side is shorter than the other
    int blur = 0;             // box blur passes
    int noise = 0;            // grain amplitude
    int jpegQuality = 0;      // 0: no JPEG
    // Drawn in the held-out styles: other fonts of the machine and labels with a colon ("SCENE:"). The
    // held-out set's misreadings have been looked at; the fresh set's pictures not, which makes its
    // score the fair one.
    bool heldOut = false;
    // Other writing on the board that holds numbers: a date beside or under the take, a time, numbers in
    // cells of their own, a production title with a number; none of it is a field the reader reports.
    bool cluttered = false;
    // Values written in the rough hand beside labels printed in the board's font, as a marker writes
    // on a printed board.
    bool handWrittenValues = false;
    bool mustReport() const { return layout != Layout::NoTake && layout != Layout::NoScene && layout != Layout::PageOfText; }
};

inline QString familyOf(Hand hand, bool heldOut = false)
{
    if (heldOut) {
        switch (hand) {
        case Hand::Serif:
            return QStringLiteral("URW Bookman");
        case Hand::Mono:
            return QStringLiteral("Nimbus Mono PS");
        case Hand::Sans:
            return QStringLiteral("URW Gothic");
        case Hand::Rough:
            return QStringLiteral("Nimbus Sans Narrow");
        }
    }
    switch (hand) {
    case Hand::Serif:
        return QStringLiteral("DejaVu Serif");
    case Hand::Mono:
        return QStringLiteral("DejaVu Sans Mono");
    case Hand::Sans:
    case Hand::Rough:
        break;
    }
    return QStringLiteral("DejaVu Sans");
}

// Text drawn in the given hand. The rough hand is a font's outline turned into wobbly strokes of our own:
// every outline is flattened, its points moved by a slow random drift and drawn with an uneven pen,
// which looks like marker or chalk writing.
inline void drawWriting(QPainter& painter, const QString& text, QPointF baseline, int pixelSize, Hand hand,
                        const QColor& ink, QRandomGenerator& random, bool bold = true, bool heldOut = false)
{
    QFont font(familyOf(hand, heldOut));
    font.setPixelSize(pixelSize);
    font.setBold(bold && hand != Hand::Rough);
    if (hand != Hand::Rough) {
        painter.setFont(font);
        painter.setPen(ink);
        painter.drawText(baseline, text);
        return;
    }
    font.setBold(false);
    // Letter by letter, each a little turned, raised or lowered, as a hand writes.
    QPainterPath path;
    const QFontMetricsF metrics(font);
    double x = baseline.x();
    for (const QChar c : text) {
        QPainterPath letter;
        letter.addText(0, 0, font, QString(c));
        QTransform turn;
        turn.translate(x, baseline.y() + (random.generateDouble() - 0.5) * pixelSize * 0.08);
        turn.rotate((random.generateDouble() - 0.5) * 8.0);
        path.addPath(turn.map(letter));
        x += metrics.horizontalAdvance(c) * (1.0 + (random.generateDouble() - 0.3) * 0.12);
    }
    const double wobble = pixelSize * 0.03;
    QPainterPath rough;
    rough.setFillRule(Qt::OddEvenFill);
    for (const QPolygonF& outline : path.toSubpathPolygons()) {
        QPolygonF moved;
        double dx = 0, dy = 0;
        for (const QPointF& p : outline) {
            dx = 0.8 * dx + 0.2 * wobble * (random.generateDouble() * 2 - 1) * 4;
            dy = 0.8 * dy + 0.2 * wobble * (random.generateDouble() * 2 - 1) * 4;
            moved << p + QPointF(dx, dy);
        }
        rough.addPolygon(moved);
        rough.closeSubpath();
    }
    painter.save();
    QColor fill = ink;
    fill.setAlpha(200 + int(random.bounded(55)));
    painter.fillPath(rough, fill);
    // An uneven edge, as a marker's or chalk's.
    painter.setPen(QPen(fill, std::max(1.5, pixelSize * 0.03), Qt::DotLine, Qt::RoundCap));
    painter.drawPath(rough);
    painter.restore();
}

inline QString withHash(const QString& value, bool hash) { return hash ? QStringLiteral("#") + value : value; }

// The flat board: clapper sticks on top, the fields below, in board pixels.
inline QImage drawBoard(const SlateDesign& design, QRandomGenerator& random)
{
    const QSize size(1000, 720);
    QImage board(size, QImage::Format_ARGB32);
    board.fill(Qt::transparent);
    QPainter painter(&board);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const bool page = design.layout == Layout::PageOfText;
    const int stick = page ? 0 : size.height() / 9;
    if (!page) {
        TextPictures::drawClapperStick(painter, size.width(), stick, 9);
    }
    const QRect body(0, stick, size.width(), size.height() - stick);
    painter.fillRect(body, design.board);
    const QColor ink = design.ink;
    const Hand hand = design.handWrittenValues && design.hand == Hand::Rough ? Hand::Sans : design.hand;
    auto write = [&](const QString& text, double x, double y, int px, bool bold = true) {
        drawWriting(painter, text, QPointF(x, y), px, hand, ink, random, bold, design.heldOut);
    };
    // A field's value: in the marker's rough hand on a board with hand-written values.
    auto writeValue = [&](const QString& text, double x, double y, int px) {
        drawWriting(painter, text, QPointF(x, y), px, design.handWrittenValues ? Hand::Rough : hand, ink, random, true,
                    design.heldOut);
    };
    // The clutter of this board, drawn from its seed: which of the other writings it carries.
    QRandomGenerator clutterRandom(design.seed * 31 + 7);
    static const char* kDates[] = {"12/17/26", "17/12/26", "3/4/2026", "11.05.26", "DEC 17 26", "2026-12-17"};
    static const char* kTimes[] = {"14:32", "9:05", "23:17", "07:45"};
    static const char* kTitles[] = {"PROD. APOLLO 13", "PROD. ROOM 237", "PROD. 1917", "PROD. NIGHT FERRY 2",
                                    "PROD. OCEAN'S 11", "PROD. BLADE 49"};
    struct Extra {
        const char* label;
        QString value;
    };
    const Extra kOtherCells[] = {{"DATE", QString::fromLatin1(kDates[clutterRandom.bounded(int(std::size(kDates)))])},
                                 {"TIME", QString::fromLatin1(kTimes[clutterRandom.bounded(int(std::size(kTimes)))])},
                                 {"FPS", QStringLiteral("24")},
                                 {"LENS", QStringLiteral("%1mm").arg(18 + clutterRandom.bounded(70))},
                                 {"SOUND", QString::number(1 + clutterRandom.bounded(60))},
                                 {"DAY", QString::number(1 + clutterRandom.bounded(40))}};
    const QString title = design.cluttered ? QString::fromLatin1(kTitles[clutterRandom.bounded(int(std::size(kTitles)))])
                                           : QStringLiteral("PROD. NIGHT FERRY");
    // The date stands beside the take in a cell of its own, beside it in the same cell, or in a row
    // under it.
    const int datePlace = int(clutterRandom.bounded(3));
    const QString scene = withHash(design.scene, design.hashPrefix);
    const QString take = withHash(design.take, design.hashPrefix);
    painter.setPen(QPen(ink, 4));

    if (page) {
        static const char* kProse[] = {
            "The ferry left the harbour at dawn and the crew",
            "worked through the morning to take the last",
            "crates aboard before the weather turned. By noon",
            "the wind had risen to 5 and the captain decided",
            "to wait in the lee of the island for 2 hours.",
            "Nobody spoke much; the cook made tea at 3 and",
            "the deckhands played cards on the lower deck.",
            "In the evening the sea calmed and they sailed",
            "on towards the mainland, arriving after dark.",
        };
        int y = body.top() + 90;
        for (const char* line : kProse) {
            write(QString::fromLatin1(line), 40, y, 40, false);
            y += 66;
        }
        return board;
    }

    const int production = 36;
    switch (design.layout) {
    case Layout::Beside:
    case Layout::Short:
    case Layout::NoTake:
    case Layout::NoScene: {
        const bool shortLabels = design.layout == Layout::Short;
        struct Row {
            QString label;
            QString value;
        };
        std::vector<Row> rows;
        if (design.layout != Layout::NoScene) {
            rows.push_back({shortLabels ? QStringLiteral("SC") : QStringLiteral("SCENE"), scene});
        }
        if (design.layout != Layout::NoTake) {
            rows.push_back({shortLabels ? QStringLiteral("TK") : QStringLiteral("TAKE"), take});
        }
        if (design.cluttered && datePlace == 2) {
            rows.push_back({QStringLiteral("DATE"), kOtherCells[0].value});
        }
        rows.push_back({QStringLiteral("ROLL"), design.roll});
        const int rowHeight = (body.height() - 110) / int(rows.size() + (design.camera.isEmpty() ? 0 : 1));
        int y = body.top();
        int otherCell = 1; // the date is the take's neighbour; the other rows take the other cells
        for (const Row& row : rows) {
            painter.drawLine(0, y, size.width(), y);
            write(design.heldOut ? row.label + u':' : row.label, 30, y + rowHeight * 0.62, int(rowHeight * 0.30));
            const bool isDate = row.label == QStringLiteral("DATE");
            const int valueSize = int(rowHeight * (isDate ? 0.36 : 0.62));
            writeValue(row.value, 400, y + rowHeight * 0.80, valueSize);
            if (design.cluttered && !isDate) {
                const bool takeRow = row.label == QStringLiteral("TAKE") || row.label == QStringLiteral("TK");
                const Extra& extra = takeRow && datePlace != 2 ? kOtherCells[0] : kOtherCells[std::min(otherCell++, 5)];
                const int small = int(rowHeight * 0.26);
                if (takeRow && datePlace == 1) {
                    // Beside the take in its own cell, with no rule between them.
                    write(QString::fromLatin1(extra.label), 560, y + rowHeight * 0.45, small);
                    writeValue(extra.value, 560, y + rowHeight * 0.85, small);
                } else {
                    painter.drawLine(620, y, 620, y + rowHeight);
                    write(QString::fromLatin1(extra.label), 640, y + rowHeight * 0.40, small);
                    writeValue(extra.value, 650, y + rowHeight * 0.82, int(rowHeight * (extra.value.size() > 6 ? 0.28 : 0.36)));
                }
            }
            y += rowHeight;
        }
        if (!design.camera.isEmpty()) {
            painter.drawLine(0, y, size.width(), y);
            write(design.heldOut ? QStringLiteral("CAM:") : QStringLiteral("CAM"), 30, y + rowHeight * 0.62, int(rowHeight * 0.30));
            writeValue(design.camera, 400, y + rowHeight * 0.80, int(rowHeight * 0.62));
            y += rowHeight;
        }
        painter.drawLine(0, y, size.width(), y);
        write(title + QStringLiteral("   DIR. J. PARK"), 40, y + 70, production, false);
        break;
    }
    case Layout::Above: {
        const int cellWidth = size.width() / 3;
        const int top = body.top();
        const int rowHeight = (body.height() - 120) / 2;
        const QString labels[] = {QStringLiteral("ROLL"), QStringLiteral("SCENE"), QStringLiteral("TAKE")};
        const QString values[] = {design.roll, scene, take};
        for (int i = 0; i < 3; ++i) {
            const int x = i * cellWidth;
            if (i > 0) {
                painter.drawLine(x, top, x, top + rowHeight);
            }
            write(labels[i], x + 24, top + 50, 34);
            const int valueSize = values[i].size() > 3 ? 90 : 130;
            writeValue(values[i], x + 40, top + rowHeight - 40, valueSize);
        }
        painter.drawLine(0, top + rowHeight, size.width(), top + rowHeight);
        write(QStringLiteral("DIRECTOR"), 24, top + rowHeight + 45, 30);
        write(QStringLiteral("J. PARK"), 24, top + rowHeight + 120, 60, false);
        if (design.cluttered) {
            // The date (or a time) in the middle cell under the scene and take, numbers on the director's
            // line.
            painter.drawLine(cellWidth, top + rowHeight, cellWidth, top + 2 * rowHeight);
            painter.drawLine(cellWidth * 2, top + rowHeight, cellWidth * 2, top + 2 * rowHeight);
            const Extra& under = kOtherCells[datePlace == 1 ? 1 : 0];
            write(QString::fromLatin1(under.label), cellWidth + 24, top + rowHeight + 45, 30);
            writeValue(under.value, cellWidth + 30, top + rowHeight + 140, under.value.size() > 5 ? 44 : 70);
            write(QStringLiteral("%1 %2").arg(QString::fromLatin1(kOtherCells[4].label), kOtherCells[4].value), 24,
                  top + rowHeight + 190, 30);
        }
        if (!design.camera.isEmpty()) {
            write(QStringLiteral("CAMERA"), cellWidth * 2 + 24, top + rowHeight + 45, 30);
            writeValue(design.camera, cellWidth * 2 + 60, top + rowHeight + 160, 110);
        }
        painter.drawLine(0, top + 2 * rowHeight, size.width(), top + 2 * rowHeight);
        write(title, 40, top + 2 * rowHeight + 75, production, false);
        break;
    }
    case Layout::PageOfText:
        break;
    }
    return board;
}

inline QImage boxBlur(QImage image, int passes)
{
    for (int i = 0; i < passes; ++i) {
        image = TextPictures::blurred(image);
    }
    return image;
}

inline void addNoise(QImage& image, int amplitude, QRandomGenerator& random)
{
    if (amplitude > 0) {
        TextPictures::addGrain(image, amplitude, random);
    }
}

inline QImage throughJpeg(const QImage& image, int quality)
{
    if (quality <= 0) {
        return image;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    QImage decoded;
    decoded.loadFromData(bytes, "JPEG");
    return decoded.convertToFormat(QImage::Format_RGB32);
}

// The board held up in a busy scene: scaled to its share of the frame, rotated, in perspective.
inline QImage drawSlatePicture(const SlateDesign& design, QSize frame = QSize(1920, 1080))
{
    QRandomGenerator random(design.seed);
    QImage picture = TextPictures::busyBackground(frame, design.seed * 7 + 1);
    const QImage board = drawBoard(design, random);
    const double w = frame.width() * design.boardShare;
    const double h = w * board.height() / board.width();
    const QPointF centre(frame.width() / 2 + (random.generateDouble() - 0.5) * (frame.width() - w) * 0.6,
                         frame.height() / 2 + (random.generateDouble() - 0.5) * std::max(0.0, frame.height() - h) * 0.6);
    TextPictures::holdUp(picture, board, centre, w, design.rotation, design.perspective);
    picture = boxBlur(picture, design.blur);
    addNoise(picture, design.noise, random);
    return throughJpeg(picture, design.jpegQuality);
}

// The n-th slate of the set: every kind of board, hand, colour and fault spread over the set.
inline SlateDesign slateSpec(int n)
{
    QRandomGenerator random(quint32(1000 + n));
    SlateDesign design;
    design.seed = quint32(1000 + n);
    static const Layout kLayouts[] = {Layout::Beside, Layout::Above, Layout::Short, Layout::Beside,
                                      Layout::Above,  Layout::NoTake, Layout::Beside, Layout::Above,
                                      Layout::Short,  Layout::NoScene, Layout::Beside, Layout::Above,
                                      Layout::PageOfText};
    design.layout = kLayouts[n % std::size(kLayouts)];
    static const Hand kHands[] = {Hand::Sans, Hand::Serif, Hand::Mono, Hand::Rough};
    design.hand = kHands[(n / 2) % std::size(kHands)];
    static const char* kScenes[] = {"12A", "4", "27", "105", "3B", "88", "1", "56C", "9", "14", "71", "2A"};
    static const char* kTakes[] = {"1", "3", "12", "7", "21", "4", "11", "2", "9", "17", "6", "1"};
    static const char* kRolls[] = {"A012", "B003", "7", "A101", "C2", "14"};
    static const char* kCameras[] = {"A", "B", "C", "", "D", ""};
    design.scene = QString::fromLatin1(kScenes[n % std::size(kScenes)]);
    design.take = QString::fromLatin1(kTakes[(n * 5 + 1) % std::size(kTakes)]);
    design.roll = QString::fromLatin1(kRolls[n % std::size(kRolls)]);
    design.camera = QString::fromLatin1(kCameras[(n / 3) % std::size(kCameras)]);
    design.darkBoard = n % 3 == 1;
    static const QColor kLight[] = {QColor(238, 238, 232), QColor(250, 250, 250), QColor(236, 226, 180),
                                    QColor(205, 210, 214)};
    static const QColor kDark[] = {QColor(22, 22, 26), QColor(34, 52, 40), QColor(30, 34, 60)};
    if (design.darkBoard) {
        design.board = kDark[n % std::size(kDark)];
        design.ink = QColor(235, 235, 228);
    } else {
        design.board = kLight[n % std::size(kLight)];
        design.ink = n % 5 == 0 ? QColor(20, 40, 120) : QColor(20, 20, 25);
    }
    design.hashPrefix = n % 7 == 3;
    design.boardShare = 0.30 + 0.32 * random.generateDouble();
    design.rotation = (random.generateDouble() * 2 - 1) * 8.0;
    design.perspective = random.generateDouble() * 0.10;
    design.blur = int(random.bounded(3));
    design.noise = n % 4 == 2 ? 14 : int(random.bounded(6));
    design.jpegQuality = n % 3 == 0 ? 40 + int(random.bounded(40)) : 0;
    return design;
}

// The n-th slate drawn in the held-out styles from the given first seed on: the same spread of kinds.
inline SlateDesign heldOutStyleSpec(int n, int firstSeed)
{
    SlateDesign design = slateSpec(n + firstSeed);
    design.heldOut = true;
    return design;
}

inline constexpr int kHeldOutSeed = 7919;
inline constexpr int kFreshSeed = 104729;
// The fresh cluttered set's first seed: like the fresh set, scored and never looked at.
inline constexpr int kFreshClutteredSeed = 224737;

// The n-th slate drawn in the held-out styles from the given first seed on, cluttered with other
// writing that holds numbers; every other board's values are written by hand beside printed labels.
inline SlateDesign clutteredSpec(int n, int firstSeed)
{
    SlateDesign design = heldOutStyleSpec(n, firstSeed);
    design.cluttered = true;
    design.handWrittenValues = QRandomGenerator(quint32(firstSeed + n) * 13 + 5).bounded(2) == 0;
    return design;
}

// The n-th slate of the held-out set.
inline SlateDesign heldOutSlateSpec(int n) { return heldOutStyleSpec(n, kHeldOutSeed); }

// The n-th slate of the fresh set: drawn like the held-out set with seeds of its own, for a last
// measurement on pictures that nobody looked at while the reader changed.
inline SlateDesign freshSlateSpec(int n) { return heldOutStyleSpec(n, kFreshSeed); }

// A camera's output with its camera letter or clip code in the lower-left corner.
struct CameraLetterSpec {
    quint32 seed = 1;
    QString shown;    // what the camera shows: "A", "B_001", "C 012", "AB"
    QString expected; // the camera letter a person reads from it; empty: the display shows none
    Hand hand = Hand::Sans;
    bool heldOut = false; // drawn in the held-out fonts
    int pixelSize = 48;
    QColor colour = Qt::white;
    bool box = false; // a dark box behind the text, as many displays draw
    int jpegQuality = 0;
};

inline CameraLetterSpec cameraLetterSpec(int n)
{
    QRandomGenerator random(quint32(5000 + n));
    CameraLetterSpec design;
    design.seed = quint32(5000 + n);
    static const char* kLetters[] = {"A", "B", "C", "D", "E", "AB", "F", "K"};
    const QString letter = QString::fromLatin1(kLetters[n % std::size(kLetters)]);
    switch (n % 4) {
    case 0:
        design.shown = letter;
        break;
    case 1:
        design.shown = letter + QStringLiteral("_%1").arg(1 + n, 3, 10, QLatin1Char('0'));
        break;
    case 2:
        design.shown = letter + QStringLiteral(" %1").arg(1 + n, 3, 10, QLatin1Char('0'));
        break;
    default:
        design.shown = letter + QStringLiteral("_C%1").arg(2 + n, 3, 10, QLatin1Char('0'));
        break;
    }
    design.expected = letter;
    static const Hand kHands[] = {Hand::Sans, Hand::Mono, Hand::Serif};
    design.hand = kHands[(n / 4) % std::size(kHands)];
    design.pixelSize = 34 + int(random.bounded(30));
    design.colour = n % 5 == 4 ? QColor(250, 220, 60) : QColor(245, 245, 245);
    design.box = n % 3 == 0;
    design.jpegQuality = n % 2 ? 50 + int(random.bounded(40)) : 0;
    return design;
}

// The n-th camera output drawn in the held-out fonts from the given first seed on: other letters (those
// whose capital and small letter share a shape among them), sizes, colours and codes, and displays that
// show no camera letter at all ("A012", "ISO800", "5600K"), from which a letter read is a wrong one.
inline CameraLetterSpec heldOutLetterStyleSpec(int n, int firstSeed)
{
    const quint32 seed = quint32(firstSeed + 31 * n);
    QRandomGenerator random(seed);
    CameraLetterSpec design;
    design.seed = seed;
    design.heldOut = true;
    static const char* kLetters[] = {"C", "O", "S", "X", "G", "H", "W", "Z", "AB", "CD", "M", "R", "A", "B", "D", "V"};
    const QString letter = QString::fromLatin1(kLetters[random.bounded(int(std::size(kLetters)))]);
    const int number = 1 + int(random.bounded(200));
    // Five of six show the letter, alone or with a clip number after it; the sixth shows none.
    static const char* kCodes[] = {"", "_%1", " %1", "_C%1", ""};
    if (n % 6 < int(std::size(kCodes))) {
        const QString code = QString::fromLatin1(kCodes[n % 6]);
        design.shown = letter + (code.isEmpty() ? code : code.arg(number, 3, 10, QLatin1Char('0')));
        design.expected = letter;
    } else {
        static const char* kNoLetter[] = {"A012", "ISO800", "5600K", "1/50", "F2.8", "24FPS"};
        design.shown = QString::fromLatin1(kNoLetter[(n / 6) % std::size(kNoLetter)]);
    }
    static const Hand kHands[] = {Hand::Sans, Hand::Mono, Hand::Serif};
    design.hand = kHands[random.bounded(int(std::size(kHands)))];
    design.pixelSize = 28 + int(random.bounded(48));
    static const QColor kColours[] = {QColor(245, 245, 245), QColor(250, 220, 60), QColor(120, 240, 120), QColor(255, 255, 255)};
    design.colour = kColours[random.bounded(int(std::size(kColours)))];
    design.box = random.bounded(2) == 0;
    design.jpegQuality = random.bounded(2) ? 45 + int(random.bounded(45)) : 0;
    return design;
}

// The n-th camera output of the held-out set, and of the fresh set (drawn the same way, nobody looked).
inline CameraLetterSpec heldOutCameraLetterSpec(int n) { return heldOutLetterStyleSpec(n, kHeldOutSeed); }
inline CameraLetterSpec freshCameraLetterSpec(int n) { return heldOutLetterStyleSpec(n, kFreshSeed); }

inline QImage drawCameraLetterPicture(const CameraLetterSpec& design, QSize frame = QSize(1920, 1080))
{
    QRandomGenerator random(design.seed);
    QImage picture = TextPictures::busyBackground(frame, design.seed);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font(familyOf(design.hand, design.heldOut));
    font.setPixelSize(design.pixelSize);
    font.setBold(true);
    const QFontMetrics metrics(font);
    const QPointF baseline(30 + random.bounded(60), frame.height() - 40 - random.bounded(60));
    if (design.box) {
        const QRectF text = metrics.boundingRect(design.shown);
        painter.fillRect(text.translated(baseline).adjusted(-12, -8, 12, 8), QColor(0, 0, 0, 190));
    }
    drawWriting(painter, design.shown, baseline, design.pixelSize, design.hand, design.colour, random, true,
                design.heldOut);
    // Other display text on the same row, outside the corner.
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPixelSize(36);
    painter.setFont(small);
    painter.setPen(Qt::white);
    painter.drawText(QPointF(frame.width() * 0.62, baseline.y()), QStringLiteral("24FPS  1/50  ISO800"));
    painter.end();
    return throughJpeg(picture, design.jpegQuality);
}

// A camera's output that shows a wireless video link's status ("5.8GHz LINK OK") in a band of light text
// on a dark translucent strip at the top or bottom edge of a busy picture, with "●REC" in the lower band:
// a display whose REC the record trigger must hold off.
struct LinkDisplaySpec {
    quint32 seed = 1;
    QString link;        // the link-status text shown
    bool atTop = true;   // the link's band at the top edge; otherwise at the bottom, beside the REC
    QString family;
    int pixelSize = 32;
    int bandAlpha = 150; // the strip's darkness, 0 to 255
    double linkX = 0.05; // where the link text starts, share of the width
    int jpegQuality = 0;
};

// The n-th link display from the given first seed on (0: the development set).
inline LinkDisplaySpec linkDisplaySpec(int n, int firstSeed)
{
    const quint32 seed = quint32(9100 + firstSeed + 37 * n);
    QRandomGenerator random(seed);
    LinkDisplaySpec design;
    design.seed = seed;
    static const char* kLinks[] = {"5.8GHz LINK OK", "LINK OK", "2.4GHz LINK", "RX 5.8GHz CH3", "LINK: GOOD",
                                   "SIGNAL 4/5",     "5.8GHZ  CH 7", "WIRELESS LINK", "LINK 100%", "5.2GHz RX OK"};
    design.link = QString::fromLatin1(kLinks[random.bounded(int(std::size(kLinks)))]);
    design.atTop = n % 4 != 3;
    static const char* kFamilies[] = {"DejaVu Sans", "DejaVu Sans Mono", "Nimbus Sans Narrow", "URW Gothic", "DejaVu Serif"};
    design.family = QString::fromLatin1(kFamilies[random.bounded(int(std::size(kFamilies)))]);
    design.pixelSize = 24 + int(random.bounded(22));
    design.bandAlpha = 90 + int(random.bounded(120));
    design.linkX = 0.03 + 0.6 * random.generateDouble();
    design.jpegQuality = random.bounded(2) ? 45 + int(random.bounded(45)) : 0;
    return design;
}

inline QImage drawLinkDisplay(const LinkDisplaySpec& design, QSize frame = QSize(1920, 1080))
{
    QRandomGenerator random(design.seed);
    QImage picture = TextPictures::busyBackground(frame, design.seed);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font(design.family);
    font.setPixelSize(design.pixelSize);
    const QFontMetrics metrics(font);
    const int band = metrics.height() + 24;
    const QRect top(0, 0, frame.width(), band);
    const QRect bottom(0, frame.height() - band, frame.width(), band);
    painter.fillRect(top, QColor(0, 0, 0, design.bandAlpha));
    painter.fillRect(bottom, QColor(0, 0, 0, design.bandAlpha));
    painter.setFont(font);
    const auto baselineOf = [&](const QRect& strip) { return strip.top() + 12 + metrics.ascent(); };
    // The rest of the display: battery and timecode in the top band, REC and the frame rate in the lower one.
    painter.setPen(QColor(240, 240, 240));
    painter.drawText(QPointF(frame.width() * 0.80, baselineOf(top)), QStringLiteral("12.1V"));
    painter.drawText(QPointF(frame.width() * 0.42, baselineOf(bottom)), QStringLiteral("24FPS"));
    painter.drawText(QPointF(frame.width() * 0.62, baselineOf(bottom)), QStringLiteral("00:12:%1:05").arg(10 + random.bounded(40)));
    painter.setPen(QColor(230, 30, 30));
    painter.drawText(QPointF(frame.width() * 0.03, baselineOf(bottom)), QStringLiteral("● REC"));
    painter.setPen(QColor(250, 250, 250));
    const double x = design.atTop ? design.linkX * frame.width() * 0.9 : frame.width() * (0.18 + 0.05 * random.generateDouble());
    painter.drawText(QPointF(x, baselineOf(design.atTop ? top : bottom)), design.link);
    painter.end();
    return throughJpeg(picture, design.jpegQuality);
}

} // namespace SlateGenerator

// Word boxes on a ruled board: each word found whole and alone, rules, stripes and specks left out.
#include "Vision/WordBoxes.h"

#include "TextPictures.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

GrayImage toGrayImage(const QImage& picture)
{
    const QImage gray = picture.convertToFormat(QImage::Format_Grayscale8);
    GrayImage image(gray.width(), gray.height());
    for (int y = 0; y < gray.height(); ++y) {
        std::copy_n(gray.constScanLine(y), gray.width(), image.row(y));
    }
    return image;
}

} // namespace

// A form like a clapperboard's: small labels right against a rule, big values in cells, a solid stripe
// and specks. Every word comes back as one box round its ink, nothing else does.
TEST(WordBoxes, WordsOfARuledBoardAlone)
{
    QImage board(1000, 600, QImage::Format_RGB32);
    board.fill(QColor(235, 235, 230));
    QPainter painter(&board);
    painter.setPen(QPen(QColor(40, 40, 40), 3));
    for (int y : {150, 300, 450}) {
        painter.drawLine(10, y, 990, y); // rules across, touching the words below them
    }
    painter.drawLine(400, 10, 400, 590); // a rule down between labels and values
    painter.fillRect(QRect(700, 20, 200, 90), QColor(20, 20, 20)); // a clapper's stripe
    painter.fillRect(QRect(600, 520, 6, 6), QColor(20, 20, 20));    // a speck
    const std::vector<TextPictures::Label> words = {
        {QStringLiteral("SC:"), QPoint(30, 144), 30, QColor(20, 20, 20)},
        {QStringLiteral("14"), QPoint(450, 160), 100, QColor(20, 20, 20)},
        {QStringLiteral("TK:"), QPoint(30, 294), 30, QColor(20, 20, 20)},
        {QStringLiteral("6"), QPoint(450, 310), 100, QColor(20, 20, 20)},
        {QStringLiteral("ROLL:"), QPoint(30, 444), 30, QColor(20, 20, 20)},
        {QStringLiteral("A101"), QPoint(450, 460), 100, QColor(20, 20, 20)},
    };
    painter.end();
    TextPictures::drawLabels(board, words);

    const std::vector<QRect> boxes = findWordBoxes(toGrayImage(board), 12, 150);
    ASSERT_EQ(boxes.size(), words.size());
    for (size_t i = 0; i < words.size(); ++i) {
        const QRect& box = boxes[i]; // top to bottom, left to right: the order the words were drawn in
        const int size = words[i].pixelSize;
        EXPECT_NEAR(box.left(), words[i].topLeft.x(), 0.3 * size) << qPrintable(words[i].text);
        EXPECT_GT(box.height(), 0.5 * size) << qPrintable(words[i].text);
        EXPECT_LT(box.height(), 1.1 * size) << qPrintable(words[i].text);
        EXPECT_LT(box.width(), 0.9 * size * words[i].text.size()) << qPrintable(words[i].text);
    }
}

// A word's crop is handed over smaller, on a white ground with black ink, whatever grey the board had.
TEST(WordBoxes, WordImageStretchesGroundAndInk)
{
    QImage crop(200, 100, QImage::Format_RGB32);
    crop.fill(QColor(170, 170, 170));
    TextPictures::drawLabels(crop, {{QStringLiteral("12"), QPoint(40, 10), 70, QColor(80, 80, 80)}});
    const GrayImage image = wordImage(toGrayImage(crop), 0.5);
    ASSERT_EQ(image.width, 100);
    ASSERT_EQ(image.height, 50);
    const auto [darkest, lightest] = std::minmax_element(image.pixels.begin(), image.pixels.end());
    EXPECT_LT(*darkest, 20);
    EXPECT_GT(*lightest, 235);
    EXPECT_GT(image.row(2)[2], 235); // the ground
}

// The pieces of ink in a word's box (a box round its ink, as word boxes are): one per character where
// characters stand apart, specks and a dot not counted, none on a box without contrast.
TEST(WordBoxes, InkPiecesCountCharactersStandingApart)
{
    struct Case {
        const char* text;
        int pieces;
    } cases[] = {{"17", 2}, {"7", 1}, {"B003", 4}, {"105", 3}, {"3.", 1}, {"12A", 3}};
    for (const Case& c : cases) {
        const int width = 20 + 70 * int(std::strlen(c.text));
        QImage crop(width, 120, QImage::Format_RGB32);
        crop.fill(QColor(230, 230, 225));
        {
            QPainter painter(&crop);
            painter.fillRect(QRect(width - 8, 100, 4, 4), QColor(30, 30, 30)); // a speck
        }
        TextPictures::drawLabels(crop, {{QString::fromUtf8(c.text), QPoint(8, 10), 100, QColor(25, 25, 25), QStringLiteral("DejaVu Sans"), true}});
        EXPECT_EQ(inkPieces(toGrayImage(crop), QRect(0, 0, crop.width(), crop.height())), c.pieces) << c.text;
    }
    QImage plain(200, 100, QImage::Format_RGB32);
    plain.fill(QColor(200, 200, 200));
    EXPECT_EQ(inkPieces(toGrayImage(plain), QRect(0, 0, 200, 100)), 0);
}

// The ink of a word that a reading of part of it leaves out: the last character's width when the reading
// stops before it, a rule's width for the stub of a rule beside the word, none when the reading covers it.
TEST(WordBoxes, UnreadInkColumnsAreTheInkOutsideTheReading)
{
    QImage crop(360, 120, QImage::Format_RGB32);
    crop.fill(QColor(230, 230, 225));
    {
        QPainter painter(&crop);
        painter.fillRect(QRect(2, 5, 3, 110), QColor(60, 60, 60)); // a stub of a rule at the left
    }
    TextPictures::drawLabels(crop, {{QStringLiteral("B003"), QPoint(20, 10), 100, QColor(25, 25, 25), QStringLiteral("DejaVu Sans"), true}});
    const GrayImage image = toGrayImage(crop);
    const QRect word(0, 0, crop.width(), crop.height());
    EXPECT_EQ(unreadInkColumns(image, word, word), 0);
    const int stub = unreadInkColumns(image, word, QRect(10, 0, 350, 120)); // all but the stub read
    EXPECT_GT(stub, 0);
    EXPECT_LE(stub, 5);
    const int lastDigit = unreadInkColumns(image, word, QRect(10, 0, 210, 120)); // "B00" read, "3" not
    EXPECT_GT(lastDigit, 30);
}

// The grid's geometry and its scaled picture conversion.
#include "UI/PreviewGrid.h"

#include <gtest/gtest.h>

TEST(PreviewGrid, CellsForOneToFourCameras)
{
    // Two cells of 500 by 300 with a gap of 2 fill the area exactly: 500 + 2 + 500 = 1002 and 300
    // + 2 + 300 = 602.
    const QRect area(0, 0, 1002, 602);
    EXPECT_EQ(PreviewGrid::cellRects(0, area), QList<QRect>{});
    EXPECT_EQ(PreviewGrid::cellRects(1, area), QList<QRect>{area});
    EXPECT_EQ(PreviewGrid::cellRects(2, area), (QList<QRect>{QRect(0, 0, 500, 602), QRect(502, 0, 500, 602)}));
    const QList<QRect> four = {QRect(0, 0, 500, 300), QRect(502, 0, 500, 300), QRect(0, 302, 500, 300),
                               QRect(502, 302, 500, 300)};
    EXPECT_EQ(PreviewGrid::cellRects(4, area), four);
    // Three cameras keep the two-by-two cells, with the last place left empty.
    EXPECT_EQ(PreviewGrid::cellRects(3, area), four.mid(0, 3));
}

TEST(PreviewGrid, FittedKeepsThePicturesAspectCentred)
{
    // Width limits here: 1000 * 1080 / 1920 = 562.5, cut to 562, and (1000 - 562) / 2 = 219 above.
    // In the next case height limits: 450 * 16 / 9 = 800, and x is 10 + (1600 - 800) / 2 = 410.
    EXPECT_EQ(PreviewGrid::fitted(QSize(1920, 1080), QRect(0, 0, 1000, 1000)), QRect(0, 219, 1000, 562));
    EXPECT_EQ(PreviewGrid::fitted(QSize(1920, 1080), QRect(10, 10, 1600, 450)), QRect(410, 10, 800, 450));
}

TEST(PreviewGrid, ScaledImageConvertsVideoRangeBT709)
{
    // Left half black (Y 16), right half white (Y 235), neutral chroma; then a pure red pair.
    PixelBufferRef frame = PixelBufferRef::makeStandalone(8, 2);
    for (int y = 0; y < 2; ++y) {
        uint8_t* row = frame->row(y);
        for (int pair = 0; pair < 4; ++pair) {
            const uint8_t luma = pair < 2 ? 16 : 235;
            // Four bytes hold two pixels as Cb, Y, Cr, Y: the pixels share the chroma, and 128 is
            // neutral.
            row[pair * 4 + 0] = 128;
            row[pair * 4 + 1] = luma;
            row[pair * 4 + 2] = 128;
            row[pair * 4 + 3] = luma;
        }
    }
    // BT.709 red: Y 63, Cb 102, Cr 240.
    uint8_t* red = frame->row(1);
    // Replaces only the first pair of the lower row.
    red[0] = 102, red[1] = 63, red[2] = 240, red[3] = 63;

    // At half the width each result pixel stands for one pair, so (0, 1) is the red one.
    const QImage image = PreviewGrid::scaledImage(*frame, QSize(4, 2));
    ASSERT_EQ(image.size(), QSize(4, 2));
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(3, 0), qRgb(255, 255, 255));
    const QColor r = image.pixelColor(0, 1);
    // Eight-bit rounding keeps red from converting exactly, hence the margin of 5.
    EXPECT_GE(r.red(), 250);
    EXPECT_LE(r.green(), 5);
    EXPECT_LE(r.blue(), 5);

    EXPECT_EQ(PreviewGrid::scaledImage(*frame, QSize(100, 100)).size(), QSize(8, 2)) << "never enlarged";
    EXPECT_TRUE(PreviewGrid::scaledImage(*frame, QSize(0, 10)).isNull());
}

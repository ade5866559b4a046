/*
 * Averages colour over rectangles whose y counts up from the picture's bottom row, and expects no
 * result where nothing of the rectangle lies inside.
 */
#include "Platform/ImageConversion.h"
#include "Vision/AreaAverage.h"

#include <gtest/gtest.h>

TEST(AreaAverage, AveragesTheRectangleCountedFromTheBottom)
{
    QImage image(64, 40, QImage::Format_RGB32);
    image.fill(qRgb(255, 255, 255));
    for (int y = 30; y < 40; ++y) { // the lowest 10 rows are red
        for (int x = 0; x < 64; ++x) {
            image.setPixel(x, y, qRgb(220, 20, 20));
        }
    }
    const PixelBufferRef frame = imageToUyvy(image);
    const auto red = areaAverage(*frame, QRect(0, 0, 64, 10));
    ASSERT_TRUE(red);
    EXPECT_NEAR(red->r, 220 / 255.0, 0.03);
    EXPECT_NEAR(red->g, 20 / 255.0, 0.03);
    // Counted from the bottom, 20 to 29 are image rows 10 to 19, clear of the red.
    const auto white = areaAverage(*frame, QRect(10, 20, 20, 10));
    ASSERT_TRUE(white);
    EXPECT_NEAR(white->g, 1.0, 0.03);
}

TEST(AreaAverage, ClampsToThePicture)
{
    PixelBufferRef frame = PixelBufferRef::makeStandalone(16, 8);
    frame->fill(235, 128, 128);
    // A 5 by 5 corner remains inside; the next two rectangles keep no pixel.
    EXPECT_TRUE(areaAverage(*frame, QRect(-5, -5, 10, 10)));
    EXPECT_FALSE(areaAverage(*frame, QRect(20, 0, 4, 4)));
    EXPECT_FALSE(areaAverage(*frame, QRect(0, 0, 0, 4)));
}

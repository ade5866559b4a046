/*
 * Checks that solid colours survive the trip from RGB to UYVY and back, and that drawing an image
 * into a UYVY frame respects its alpha and the frame's edges.
 */
#include "Platform/ImageConversion.h"

#include <gtest/gtest.h>

TEST(ImageConversion, PrimaryColoursRoundTripWithinOneStep)
{
    const QRgb colours[] = {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(255, 0, 0), qRgb(0, 255, 0),
                            qRgb(0, 0, 255), qRgb(128, 64, 200)};
    for (QRgb colour : colours) {
        QImage image(8, 2, QImage::Format_RGB32);
        image.fill(colour);
        const PixelBufferRef frame = imageToUyvy(image);
        const QImage back = uyvyToImage(*frame);
        const QRgb got = back.pixel(3, 1);
        // Rounding to 8-bit video levels loses a little, as black to white spans only 16 to 235,
        // so each channel may be off by up to 3.
        EXPECT_NEAR(qRed(got), qRed(colour), 3) << std::hex << colour;
        EXPECT_NEAR(qGreen(got), qGreen(colour), 3) << std::hex << colour;
        EXPECT_NEAR(qBlue(got), qBlue(colour), 3) << std::hex << colour;
    }
    EXPECT_EQ(rgbToYCbCr(0, 0, 0).y, 16);
    EXPECT_EQ(rgbToYCbCr(255, 255, 255).y, 235);
    EXPECT_EQ(rgbToYCbCr(255, 255, 255).cb, 128);
}

TEST(ImageConversion, DrawingClipsToFrameAndHonoursAlpha)
{
    PixelBufferRef frame = PixelBufferRef::makeStandalone(16, 4);
    frame->fill(16, 128, 128); // black
    QImage overlay(8, 8, QImage::Format_ARGB32);
    overlay.fill(Qt::transparent);
    overlay.setPixel(0, 0, qRgba(255, 255, 255, 255));
    overlay.setPixel(1, 0, qRgba(255, 255, 255, 255));
    drawImageIntoUyvy(overlay, *frame, 11, 2); // drawn at x 10 (even), rows 2–3 only
    EXPECT_EQ(frame->luma(10, 2), 235);
    EXPECT_EQ(frame->luma(11, 2), 235);
    EXPECT_EQ(frame->luma(12, 2), 16); // transparent: untouched
    EXPECT_EQ(frame->luma(10, 1), 16);
    drawImageIntoUyvy(overlay, *frame, -4, -4); // entirely outside: nothing, no crash
    // The two opaque pixels land on row -4, outside the frame, and the transparent ones reaching
    // rows and columns 0 to 3 leave it black.
    EXPECT_EQ(frame->luma(0, 0), 16);
}

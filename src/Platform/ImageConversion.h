// Conversions between the card's 8-bit 4:2:2 UYVY frames and QImage (BT.709, video range).
#pragma once

#include "Platform/PixelBuffer.h"

#include <QImage>
#include <QRect>

// An RGB image of the frame (Format_RGB32). Any thread.
QImage uyvyToImage(const PixelBuffer& frame);

// Draws image into the frame at (x, y), clipped to the frame, blending by the image's alpha. x is rounded
// down to an even pixel so chroma pairs stay whole. Any thread; allocates only to convert odd formats.
void drawImageIntoUyvy(const QImage& image, PixelBuffer& frame, int x = 0, int y = 0);

// A new standalone UYVY frame holding image at its own size (odd widths are cut by one pixel).
PixelBufferRef imageToUyvy(const QImage& image);

// BT.709 video-range Y, Cb, Cr of an RGB colour.
struct YCbCr {
    uint8_t y, cb, cr;
};
YCbCr rgbToYCbCr(int r, int g, int b);

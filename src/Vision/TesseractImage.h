// Eight-bit grey pictures cut from UYVY frames and the cheap clean-ups that help Tesseract read camera
// pictures: a smaller copy, the brightest of R, G, B for coloured display text, a median filter and a
// threshold.
#pragma once

#include "Platform/PixelBuffer.h"

#include <QRect>

#include <cstdint>
#include <vector>

// Row-major grey picture, origin top-left, one byte per pixel, no row padding.
struct GrayImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    GrayImage() = default;
    GrayImage(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h)) {}
    bool isEmpty() const { return width <= 0 || height <= 0; }
    uint8_t* row(int y) { return pixels.data() + size_t(y) * size_t(width); }
    const uint8_t* row(int y) const { return pixels.data() + size_t(y) * size_t(width); }
};

enum class GrayPlane {
    Luma,         // the Y of each pixel: white and grey text, dark-on-light boards
    BrightestRgb, // max(R, G, B): red "REC" or green frame rates stand out as brightly as white text
    Colourfulness, // max(R, G, B) − min(R, G, B): 0 for black, grey and white, high for strong colours
};

// The region (pixels, origin top-left, clamped to the frame) reduced by a whole factor: each output
// pixel is the mean of a factor × factor box (chroma averaged before the RGB conversion). Empty when
// nothing of the region lies inside the frame. Any thread.
GrayImage extractPlane(const PixelBuffer& frame, const QRect& regionTopLeft, int factor, GrayPlane plane);

// 3 × 3 median: takes out speckle noise of busy backgrounds and JPEG edges, keeps strokes.
GrayImage median3(const GrayImage& image);

// Pixels at or above level become black, the rest white: small bright display text on a dark picture
// turns into plain dark-on-light print.
void thresholdBright(GrayImage& image, uint8_t level);

// 255 − v for every pixel: light writing on a dark board becomes dark print on light.
void invert(GrayImage& image);

// The part of image inside rect (clamped); empty when nothing of it lies inside.
GrayImage crop(const GrayImage& image, const QRect& rect);

// The share of pixels darker than 128: above one half, a thresholded picture is mostly background
// that the threshold took for ink, and reads better inverted.
double darkFraction(const GrayImage& image);

// Boxes of the character-sized blobs of pixels darker than level (4-connected), biggest first, at most
// maxBlobs of them: blobs between minHeight and maxHeight pixels high, at most 1.5 times as wide as
// high, covering part of their box with near-black strokes and standing on a clearly brighter ground,
// which is what a lone character looks like whatever the page layout made of it. Areas (a board, a
// shadow), specks and the shapes of a busy picture are left out. Any thread.
std::vector<QRect> findGlyphBlobs(const GrayImage& image, uint8_t level, int minHeight, int maxHeight,
                                  size_t maxBlobs);

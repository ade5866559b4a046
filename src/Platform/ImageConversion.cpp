// UYVY ↔ RGB with BT.709 video-range coefficients in fixed point.
#include "Platform/ImageConversion.h"

#include <algorithm>

namespace {

// Converts between packed 4:2:2 video and RGB with integer coefficients scaled by 65536. Four
// bytes, in the order Cb, Y, Cr, Y, carry two pixels, so both directions walk the rows in pairs.
// Drawing runs each pixel of a pair through rgbToYCbCr and blends it over what the frame holds;
// imageToUyvy is that same drawing at the origin of a new frame. No state is kept between calls.
inline uint8_t clampByte(int v) { return uint8_t(std::clamp(v, 0, 255)); }

} // namespace

YCbCr rgbToYCbCr(int r, int g, int b)
{
    // Coefficients × 2^16: Y = 16 + (0.1826 R + 0.6142 G + 0.0620 B), and the chroma differences.
    const int y = 16 + ((11966 * r + 40254 * g + 4064 * b + 32768) >> 16);
    // The three factors add up to zero here and in the next line, so a grey (r = g = b) gives
    // exactly 128 in both.
    const int cb = 128 + ((-6596 * r - 22189 * g + 28785 * b + 32768) >> 16);
    const int cr = 128 + ((28785 * r - 26145 * g - 2640 * b + 32768) >> 16);
    return {clampByte(y), clampByte(cb), clampByte(cr)};
}

QImage uyvyToImage(const PixelBuffer& frame)
{
    QImage image(frame.width(), frame.height(), QImage::Format_RGB32);
    for (int row = 0; row < frame.height(); ++row) {
        const uint8_t* src = frame.row(row);
        auto* dst = reinterpret_cast<QRgb*>(image.scanLine(row));
        for (int x = 0; x + 1 < frame.width(); x += 2, src += 4) {
            const int u = src[0] - 128;
            const int v = src[2] - 128;
            // 1.164 (Y−16); R += 1.793 V; G −= 0.213 U + 0.533 V; B += 2.112 U (× 2^16)
            const int rv = 117489 * v;
            const int guv = -13954 * u - 34903 * v;
            const int bu = 138438 * u;
            for (int k = 0; k < 2; ++k) {
                // Video black 16 gives 0; white 235 gives 76309 × 219, which rounds to 255.
                const int luma = 76309 * (src[1 + 2 * k] - 16);
                dst[x + k] = qRgb(clampByte((luma + rv + 32768) >> 16), clampByte((luma + guv + 32768) >> 16),
                                  clampByte((luma + bu + 32768) >> 16));
            }
        }
    }
    return image;
}

void drawImageIntoUyvy(const QImage& source, PixelBuffer& frame, int x, int y)
{
    // Straight rather than premultiplied alpha is needed, because blend multiplies the colour by
    // alpha itself.
    const QImage image = source.format() == QImage::Format_ARGB32 ? source
                                                                  : source.convertToFormat(QImage::Format_ARGB32);
    x &= ~1;
    const int left = std::max(0, x);
    const int top = std::max(0, y);
    // An even end keeps src[col + 1 - x] inside the image: 5 pixels drawn at x = 2 end at 7, cut
    // to 6.
    const int right = std::min(frame.width(), x + image.width()) & ~1;
    const int bottom = std::min(frame.height(), y + image.height());
    for (int row = top; row < bottom; ++row) {
        const auto* src = reinterpret_cast<const QRgb*>(image.constScanLine(row - y));
        uint8_t* dst = frame.row(row);
        for (int col = left; col < right; col += 2) {
            const QRgb a = src[col - x];
            const QRgb b = src[col + 1 - x];
            const int alphaA = qAlpha(a);
            const int alphaB = qAlpha(b);
            // Blending with alpha 0 would give back the same bytes, so the pair can be skipped.
            if (alphaA == 0 && alphaB == 0) {
                continue;
            }
            const YCbCr ya = rgbToYCbCr(qRed(a), qGreen(a), qBlue(a));
            const YCbCr yb = rgbToYCbCr(qRed(b), qGreen(b), qBlue(b));
            uint8_t* p = dst + size_t(col) * 2;
            // Blend over what the frame holds; chroma is shared by the pair, weighted by the mean alpha.
            const int alphaPair = (alphaA + alphaB + 1) / 2;
            // Adding 127 rounds to the nearest value; alpha 255 yields exactly over.
            auto blend = [](int under, int over, int alpha) { return (under * (255 - alpha) + over * alpha + 127) / 255; };
            p[0] = uint8_t(blend(p[0], (ya.cb + yb.cb + 1) / 2, alphaPair));
            p[1] = uint8_t(blend(p[1], ya.y, alphaA));
            p[2] = uint8_t(blend(p[2], (ya.cr + yb.cr + 1) / 2, alphaPair));
            p[3] = uint8_t(blend(p[3], yb.y, alphaB));
        }
    }
}

PixelBufferRef imageToUyvy(const QImage& image)
{
    PixelBufferRef frame = PixelBufferRef::makeStandalone(image.width() & ~1, image.height());
    drawImageIntoUyvy(image, *frame, 0, 0);
    return frame;
}

// Preview conversion with swscale: UYVY to BGRA and the downscale in one call.
#include "Platform/PreviewScaler.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>

PreviewScaler::~PreviewScaler() { sws_freeContext(m_context); }

QSize PreviewScaler::fittedSize(QSize frameSize, QSize box)
{
    if (frameSize.isEmpty() || box.isEmpty()) {
        return {};
    }
    const double scale = std::min(double(box.width()) / frameSize.width(), double(box.height()) / frameSize.height());
    const int width = std::max(2, int(std::lround(frameSize.width() * scale)) & ~1);
    const int height = std::max(2, int(std::lround(frameSize.height() * scale)));
    return {std::min(width, std::max(2, box.width())), std::min(height, std::max(2, box.height()))};
}

QImage PreviewScaler::convert(const PixelBuffer& frame, QSize box)
{
    const QSize size = fittedSize({frame.width(), frame.height()}, box);
    if (size.isEmpty()) {
        return {};
    }
    // Area averaging when shrinking keeps fine detail (timecode, slate text) from shimmering.
    const int flags = size.width() < frame.width() ? SWS_AREA : SWS_BILINEAR;
    m_context = sws_getCachedContext(m_context, frame.width(), frame.height(), AV_PIX_FMT_UYVY422, size.width(),
                                     size.height(), AV_PIX_FMT_BGRA, flags, nullptr, nullptr, nullptr);
    if (!m_context) {
        return {};
    }
    // The card sends BT.709 in video range; the image is full-range RGB.
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(m_context, bt709, 0, bt709, 1, 0, 1 << 16, 1 << 16);

    QImage image(size, QImage::Format_RGB32); // BGRA in memory on little-endian machines
    const uint8_t* src[4] = {frame.data(), nullptr, nullptr, nullptr};
    const int srcStride[4] = {int(frame.bytesPerRow()), 0, 0, 0};
    uint8_t* dst[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {int(image.bytesPerLine()), 0, 0, 0};
    if (sws_scale(m_context, src, srcStride, 0, frame.height(), dst, dstStride) != size.height()) {
        return {};
    }
    return image;
}

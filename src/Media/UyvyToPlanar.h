// Hand-written conversion of the card's 8-bit UYVY frames to the 10-bit planar layouts ProRes encodes.
#pragma once

#include "Platform/PixelBuffer.h"

#include <cstddef>
#include <cstdint>

// Destination planes of a 10-bit little-endian planar picture; strides in bytes.
struct Planar10 {
    uint16_t* y;
    uint16_t* cb;
    uint16_t* cr;
    ptrdiff_t yStride;
    ptrdiff_t cbStride;
    ptrdiff_t crStride;
};

// UYVY → yuv422p10le: every sample widened from 8 to 10 bits (×4, so 16..235 becomes 64..940).
// The planes must hold the frame's width × height (chroma half width, rounded up). Any thread.
void uyvyToYuv422p10(const PixelBuffer& frame, const Planar10& out);

// UYVY → yuv444p10le for ProRes 4444: chroma repeated for both pixels of a pair. Any thread.
void uyvyToYuv444p10(const PixelBuffer& frame, const Planar10& out);

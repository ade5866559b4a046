// Helpers shared by the capture tests: bounded main-thread pumping and small frames.
#pragma once

#include "Platform/PixelBuffer.h"

#include "EventLoop.h"

// A small grey frame whose first luma byte carries a marker.
inline PixelBufferRef markedFrame(int marker, int width = 64, int height = 36)
{
    PixelBufferRef frame = PixelBufferRef::makeStandalone(width, height);
    frame->fill(128, 128, 128);
    frame->row(0)[1] = uint8_t(marker);
    return frame;
}

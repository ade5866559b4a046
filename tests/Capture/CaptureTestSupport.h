// Helpers shared by the capture tests: bounded main-thread pumping and small frames.
#pragma once

#include "Platform/PixelBuffer.h"

#include <QCoreApplication>
#include <QElapsedTimer>

// Processes main-thread events until pred holds or the deadline passes; the result of pred.
template <typename Pred>
bool pumpUntil(Pred pred, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred() && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return pred();
}

// Processes the events already posted to the main thread, for about ms milliseconds.
inline void pumpFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// A small grey frame whose first luma byte carries a marker.
inline PixelBufferRef markedFrame(int marker, int width = 64, int height = 36)
{
    PixelBufferRef frame = PixelBufferRef::makeStandalone(width, height);
    frame->fill(128, 128, 128);
    frame->row(0)[1] = uint8_t(marker);
    return frame;
}

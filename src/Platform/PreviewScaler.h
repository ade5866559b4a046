// Turns a card frame into the RGB image a preview shows, scaled in the same pass to the size it is shown at.
#pragma once

#include "Platform/PixelBuffer.h"

#include <QImage>
#include <QSize>

struct SwsContext;

// One scaler per worker: it keeps its swscale context between frames of the same size. Not thread-safe;
// use it on one thread at a time.
class PreviewScaler {
public:
    PreviewScaler() = default;
    ~PreviewScaler();
    PreviewScaler(const PreviewScaler&) = delete;
    PreviewScaler& operator=(const PreviewScaler&) = delete;

    // The size of a frame of frameSize fitted into box keeping its proportions (never larger than box,
    // at least 2×2, width even); empty when either is empty.
    static QSize fittedSize(QSize frameSize, QSize box);

    // The frame as a Format_RGB32 image of fittedSize(frame, box) (BT.709, video range); a null image when
    // the box is empty or the conversion fails.
    QImage convert(const PixelBuffer& frame, QSize box);

private:
    SwsContext* m_context = nullptr;
};

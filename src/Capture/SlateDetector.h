// Reads a clapperboard held up in front of the camera: scene, take, camera letter and roll.
#pragma once

#include "Capture/SlateInfo.h"
#include "Platform/PixelBuffer.h"

#include <QStringList>

#include <functional>
#include <optional>

class SlateDetector {
public:
    using Completion = std::function<void(std::optional<SlateInfo>)>;

    // Starts one accurate recognition of the whole frame and returns at once (the channel's queue calls
    // it). completion runs exactly once, on a recognition thread, never the caller's: with the reading
    // when it shows both a scene and a take, otherwise (also when recognition failed) with none. The
    // frame stays referenced, not copied, until the scan ends.
    void detect(PixelBufferRef frame, Completion completion) const;

private:
    // The fields that the recognised lines show, in the recogniser's order; absent fields stay none.
    // Labels count only as whole words: "DISC 2" shows no scene, and a camera is a letter standing
    // alone after its label ("CAMERA 1" shows no camera). Any thread.
    static SlateInfo parse(const QStringList& lines);
};

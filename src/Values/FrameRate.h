// A video mode's frame rate: a small value passed through the whole capture engine, its recorder, triggers and takes.
#pragma once

#include "Platform/MediaTime.h"

#include <cstdint>

struct FrameRate {
    int64_t frameDuration = 1001; // never 0
    int32_t timeScale = 30000;

    // timeScale / frameDuration rounded half away from zero: 24, 30 and 60 for the /1001 rates.
    int nominalRate() const
    {
        if (frameDuration <= 0) {
            return 0;
        }
        return int(rescaleRounded(timeScale, 1, frameDuration));
    }

    friend bool operator==(const FrameRate&, const FrameRate&) = default;
};

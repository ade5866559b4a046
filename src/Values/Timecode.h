// A frame's timecode: a small value passed through the whole capture engine, its recorder, triggers and takes.
#pragma once

#include <QTime>

#include <cstdint>

struct Timecode {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int frames = 0;
    bool dropFrame = false;

    // Frames since 00:00:00:00 at the nominal rate fps. Drop-frame skips 2 frame numbers a minute
    // (4 at 60 and above), except every tenth minute, whatever the rate.
    int64_t frameNumber(int fps) const
    {
        const int64_t n = (int64_t(hours) * 3600 + int64_t(minutes) * 60 + seconds) * fps + frames;
        if (!dropFrame) {
            return n;
        }
        const int64_t wholeMinutes = int64_t(hours) * 60 + minutes;
        const int64_t skipped = fps >= 60 ? 4 : 2;
        return n - skipped * (wholeMinutes - wholeMinutes / 10);
    }

    // The present local time of day as a timecode (frames 0, not drop-frame); fps is not used.
    static Timecode wallClock(int fps) { return wallClock(fps, QTime::currentTime()); }
    static Timecode wallClock(int /*fps*/, const QTime& now)
    {
        if (!now.isValid()) {
            return {};
        }
        return {now.hour(), now.minute(), now.second(), 0, false};
    }

    friend bool operator==(const Timecode&, const Timecode&) = default;
};

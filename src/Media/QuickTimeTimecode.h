// Finds and fixes the flags of a QuickTime movie's timecode sample description ('tmcd' in the stsd box),
// which FFmpeg's mov muxer cannot write as QuickTime defines them (it never sets the 24-hour flag).
#pragma once

#include <cstdint>
#include <optional>

// QuickTime timecode sample description flags.
constexpr uint32_t kTimecodeFlagDropFrame = 0x1;
constexpr uint32_t kTimecodeFlag24HourMax = 0x2;

struct TimecodeSampleDescription {
    int64_t flagsOffset = 0; // file offset of the 32-bit flags field
    uint32_t flags = 0;
    uint32_t timeScale = 0;
    uint32_t frameDuration = 0;
    uint8_t frameQuanta = 0;
};

// Both work on an open descriptor, not a name: the file may be renamed while it is written.

// The movie's timecode sample description, once its whole movie box is on disk; none before that
// (or when the file has no timecode track). Reads only box headers and the description. Any thread.
std::optional<TimecodeSampleDescription> findTimecodeSampleDescription(int fd);

enum class TimecodePatchResult { Patched, NotYetWritten, Failed };

// Writes flags into the timecode sample description in place (other bytes untouched). NotYetWritten while
// the movie box is not wholly on disk; Failed when the descriptor cannot be written. Any thread.
TimecodePatchResult patchTimecodeFlags(int fd, uint32_t flags);

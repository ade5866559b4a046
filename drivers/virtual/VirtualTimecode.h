// The camera's timecode: a start text counted in frames at the nominal rate, frames written back as a
// timecode (drop-frame numbers skipped where asked), and the text burned into the picture.
#pragma once

#include "VirtualObjects.h"

#include <QString>

#include <cstdint>

namespace vcard {

// Frames since midnight of a "HH:MM:SS:FF" (or "HH:MM:SS;FF") text at fps frames a second; 0 for a
// malformed text. Drop-frame counting applies at multiples of 30 fps only.
int64_t timecodeToFrames(const QString& text, int fps, bool dropFrame);
// The timecode of frame number frames since midnight, wrapping at 24 hours.
TimecodeValue framesToTimecode(int64_t frames, int fps, bool dropFrame);
// "HH:MM:SS:FF", with ';' before the frames of a drop-frame timecode.
QString timecodeText(const TimecodeValue& timecode);

} // namespace vcard

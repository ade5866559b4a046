// The record-trigger interface: what a channel asks of its trigger, frame by frame, on its work queue.
#pragma once

#include "Bridge/DLTypes.h"
#include "Platform/PixelBuffer.h"
#include "Values/Timecode.h"

#include <cstdint>
#include <optional>

// A trigger's answer for one frame; never stored outside a trigger.
enum class TriggerState {
    Recording, // the camera records
    Stopped,   // the camera does not record
    Unknown,   // no opinion for this frame
};

// A record trigger. Held through std::shared_ptr by exactly one channel, which replaces it whole when its
// trigger kind changes. Created on any thread; from then on every call runs on the channel's work queue,
// so implementations take no locks. No call blocks or fails.
class TriggerDetector {
public:
    virtual ~TriggerDetector() = default;

    // The answer for one frame, called in frame order. timecode and userBits are absent when the frame
    // carries no timecode; ancillary holds the frame's packets, possibly none.
    virtual TriggerState evaluate(const std::optional<Timecode>& timecode, std::optional<uint32_t> userBits,
                                  const DLAncPackets& ancillary) = 0;
};

// A trigger that also looks at the picture. The channel finds out with dynamic_cast and then hands it
// every frame (evaluated or not), after evaluate when it evaluates that frame.
class FrameAwareTrigger : public TriggerDetector {
public:
    virtual void didReceiveFrame(const PixelBufferRef& frame) = 0;
};

// A trigger that follows the recording flag of the frame's timecode. The channel finds out with
// dynamic_cast and calls it for every frame before evaluating it, also during its cool-down.
class TimecodeFlagAware {
public:
    virtual ~TimecodeFlagAware() = default;
    // flag: the timecode's recording flag, absent when the frame carries no timecode.
    virtual void didReceiveTimecodeFlag(std::optional<bool> flag) = 0;
};

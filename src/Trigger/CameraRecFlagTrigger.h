// The default camera-flag trigger: the camera's recording flag in an ancillary packet, else the recording
// flag of the timecode, else "REC" on the camera's on-screen display.
#pragma once

#include "Trigger/OSDRecTrigger.h"
#include "Trigger/TriggerDetector.h"

#include <memory>

class SerialQueue;

class CameraRecFlagTrigger final : public FrameAwareTrigger, public TimecodeFlagAware {
public:
    // Which source gave the last answer.
    enum class Source { Hanc, Rp188, Osd };

    static constexpr uint8_t kFlagDid = 0x52;
    static constexpr uint8_t kFlagSdid = 0x4D;
    static constexpr qsizetype kFlagByteIndex = 10; // the eleventh payload byte
    static constexpr uint8_t kFlagMask = 0x02;
    static constexpr int64_t kHancHoldFrames = 30;          // the 30th frame without a packet falls through
    static constexpr int64_t kFramesWithoutTimecodeLimit = 30; // more than this drops the timecode flag

    // resultQueue: the channel's work queue, passed on to the embedded on-screen-display trigger.
    explicit CameraRecFlagTrigger(std::shared_ptr<SerialQueue> resultQueue);

    // All operations: channel queue only.
    TriggerState evaluate(const std::optional<Timecode>& timecode, std::optional<uint32_t> userBits,
                          const DLAncPackets& ancillary) override;
    void didReceiveTimecodeFlag(std::optional<bool> flag) override;
    // Scans the picture only while the on-screen display decides.
    void didReceiveFrame(const PixelBufferRef& frame) override;

    Source source() const { return m_source; }
    // True exactly when the on-screen display decides and its last change to recording came from "PLAY".
    bool lastTriggerWasPlay() const { return m_source == Source::Osd && m_osd->lastTriggerWasPlay(); }

private:
    // All fields: channel queue only.
    const std::shared_ptr<OSDRecTrigger> m_osd;
    Source m_source = Source::Osd;
    int64_t m_framesSinceHanc = kHancHoldFrames;
    TriggerState m_hancState = TriggerState::Unknown;
    bool m_rpTrusted = false;
    bool m_rpOn = false;
    int64_t m_framesWithoutTimecode = 0;
};

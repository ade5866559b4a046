// The camera-flag trigger's choice of source, frame by frame.
#include "Trigger/CameraRecFlagTrigger.h"

CameraRecFlagTrigger::CameraRecFlagTrigger(std::shared_ptr<SerialQueue> resultQueue)
    : m_osd(OSDRecTrigger::create(std::move(resultQueue)))
{
}

// Tries the packet, then its held answer, then the timecode flag, then the display, and records
// the source for didReceiveFrame().
TriggerState CameraRecFlagTrigger::evaluate(const std::optional<Timecode>&, std::optional<uint32_t>,
                                            const DLAncPackets& ancillary)
{
    // Only the first packet with the flag's identifiers is looked at; a short one ends the search.
    for (const DLAncPacket& packet : ancillary) {
        if (packet.did != kFlagDid || packet.sdid != kFlagSdid) {
            continue;
        }
        if (packet.payload.size() > kFlagByteIndex) {
            m_framesSinceHanc = 0;
            // Only the masked bit counts: 0x03 means recording, 0x01 stopped.
            const bool set = (uint8_t(packet.payload.at(kFlagByteIndex)) & kFlagMask) != 0;
            m_hancState = set ? TriggerState::Recording : TriggerState::Stopped;
            m_source = Source::Hanc;
            return m_hancState;
        }
        // A short packet leaves the hold running, as if none had come.
        break;
    }
    // After a packet the count restarts at 0: misses 1 to 29 repeat its state, and the 30th falls
    // through. The count starts at the limit, so nothing is held before the first packet.
    if (m_framesSinceHanc < kHancHoldFrames) {
        ++m_framesSinceHanc;
        if (m_framesSinceHanc < kHancHoldFrames) {
            m_source = Source::Hanc;
            return m_hancState;
        }
    }
    // Trust needs one true flag first, so a timecode that has only ever said false leaves the
    // decision to the display.
    if (m_rpTrusted) {
        m_source = Source::Rp188;
        return m_rpOn ? TriggerState::Recording : TriggerState::Stopped;
    }
    m_source = Source::Osd;
    return m_osd->evaluate(std::nullopt, std::nullopt, {});
}

void CameraRecFlagTrigger::didReceiveTimecodeFlag(std::optional<bool> flag)
{
    if (!flag) {
        ++m_framesWithoutTimecode;
        // Through 30 misses the last flag still answers; the 31st ends trust until another true
        // flag.
        if (m_framesWithoutTimecode > kFramesWithoutTimecodeLimit) {
            m_rpTrusted = false;
        }
        return;
    }
    m_framesWithoutTimecode = 0;
    if (*flag) {
        m_rpTrusted = true; // a false flag does not take the trust back
    }
    m_rpOn = *flag;
}

void CameraRecFlagTrigger::didReceiveFrame(const PixelBufferRef& frame)
{
    // Uses the source chosen by the latest evaluate().
    if (m_source == Source::Osd) {
        m_osd->didReceiveFrame(frame);
    }
}

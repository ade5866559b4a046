// The simple record triggers' per-frame answers.
#include "Trigger/RecordTriggers.h"

namespace {
constexpr uint32_t kIdentifierBits = 0xFF; // packet identifiers are 8 bits wide
constexpr auto kUserBitsSource = "userBits";
} // namespace

TriggerState ManualTrigger::evaluate(const std::optional<Timecode>&, std::optional<uint32_t>, const DLAncPackets&)
{
    return TriggerState::Unknown;
}

VancFlagTrigger::VancFlagTrigger(VancFlagProfile profile)
    : m_profile(std::move(profile))
    , m_mask(VancFlagProfile::hex(m_profile.mask))
    , m_did(uint8_t(VancFlagProfile::hex(m_profile.did) & kIdentifierBits))
    , m_sdid(uint8_t(VancFlagProfile::hex(m_profile.sdid) & kIdentifierBits))
{
}

bool VancFlagTrigger::matches(uint32_t value) const
{
    return ((m_mask & value) != 0) == m_profile.recordingWhenSet;
}

TriggerState VancFlagTrigger::evaluate(const std::optional<Timecode>&, std::optional<uint32_t> userBits,
                                       const DLAncPackets& ancillary)
{
    if (m_profile.source == QLatin1String(kUserBitsSource)) {
        if (!userBits) {
            return TriggerState::Unknown;
        }
        return matches(*userBits) ? TriggerState::Recording : TriggerState::Stopped;
    }
    for (const DLAncPacket& packet : ancillary) {
        if (packet.did != m_did || packet.sdid != m_sdid) {
            continue;
        }
        if (m_profile.byteIndex < 0 || m_profile.byteIndex >= packet.payload.size()) {
            return TriggerState::Unknown;
        }
        const uint8_t byte = uint8_t(packet.payload.at(qsizetype(m_profile.byteIndex)));
        return matches(byte) ? TriggerState::Recording : TriggerState::Stopped;
    }
    return TriggerState::Unknown;
}

void RecRunTrigger::learnAgain()
{
    m_initRemaining = kLearningFrames;
    m_initRunFrames = 0;
    m_initStillFrames = 0;
    m_runCount = 0;
    m_stillCount = 0;
    m_state = TriggerState::Unknown;
}

TriggerState RecRunTrigger::evaluate(const std::optional<Timecode>& timecode, std::optional<uint32_t>,
                                     const DLAncPackets&)
{
    if (!timecode) {
        return TriggerState::Unknown;
    }
    const bool still = !m_last || *timecode == *m_last;
    m_last = timecode;

    if (m_freeRunWithdrawn) {
        if (still) {
            // A free-running camera's hold, or the cut of a camera that was recording while the trigger
            // learned: told apart by how long the timecode stands.
            if (++m_stillCount <= kLongestFreeRunHold) {
                return TriggerState::Unknown;
            }
            m_freeRunWithdrawn = false;
            m_runCount = 0;
            m_state = TriggerState::Stopped;
            return m_state;
        }
        // Running again after a hold: what the timecode does now says how it runs, so the trigger learns
        // afresh from this frame. Following at once would take a free-running camera for one that rolls.
        m_freeRunWithdrawn = false;
        learnAgain();
    }

    if (m_initRemaining > 0) {
        --m_initRemaining;
        ++(still ? m_initStillFrames : m_initRunFrames);
        if (m_initRemaining > 0) {
            return m_state;
        }
        const int64_t seen = m_initRunFrames + m_initStillFrames;
        // A 32-bit float ratio against a float 0.8: 36/45 equals 0.8f and is not above it (compared
        // with the double 0.8 it would be, and 36 of 45 would count as free-running).
        const float ratio = seen > 0 ? float(m_initRunFrames) / float(seen) : 0.0f;
        if (seen > 0 && ratio > kFreeRunRatio) {
            m_isFreeRun = true;
            return TriggerState::Unknown;
        }
        m_state = m_initStillFrames >= m_initRunFrames ? TriggerState::Stopped : TriggerState::Recording;
        return m_state;
    }

    if (m_isFreeRun) {
        // Free-running timecode may repeat a frame or two. Standing still for the stop count withdraws
        // the verdict, with no opinion yet: how long it stands decides what follows.
        m_stillCount = still ? m_stillCount + 1 : 0;
        if (m_stillCount >= kStillFramesToStop) {
            m_isFreeRun = false;
            m_freeRunWithdrawn = true;
        }
        return TriggerState::Unknown;
    }
    if (still) {
        ++m_stillCount;
        m_runCount = 0;
        if (m_stillCount >= kStillFramesToStop) {
            m_state = TriggerState::Stopped;
        }
    } else {
        ++m_runCount;
        m_stillCount = 0;
        if (m_runCount >= kRunFramesToRecord) {
            m_state = TriggerState::Recording;
        }
    }
    return m_state;
}

TriggerState RedRcp2Trigger::evaluate(const std::optional<Timecode>&, std::optional<uint32_t>, const DLAncPackets&)
{
    return TriggerState::Unknown;
}

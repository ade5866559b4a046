// The simple record triggers: by hand only, a maker profile's flag bit, running timecode, and RED (RCP2).
#pragma once

#include "Trigger/TriggerDetector.h"
#include "Trigger/TriggerProfiles.h"

// Never has an opinion: only the operator starts and stops recordings.
class ManualTrigger final : public TriggerDetector {
public:
    TriggerState evaluate(const std::optional<Timecode>& timecode, std::optional<uint32_t> userBits,
                          const DLAncPackets& ancillary) override;
};

// Follows one flag bit that a profile places in the user bits or in an ancillary packet's payload.
class VancFlagTrigger final : public TriggerDetector {
public:
    explicit VancFlagTrigger(VancFlagProfile profile);

    TriggerState evaluate(const std::optional<Timecode>& timecode, std::optional<uint32_t> userBits,
                          const DLAncPackets& ancillary) override;

    const VancFlagProfile& profile() const { return m_profile; }

private:
    bool matches(uint32_t value) const;

    const VancFlagProfile m_profile;
    const uint32_t m_mask;
    const uint8_t m_did;
    const uint8_t m_sdid;
};

// Records while the timecode runs and stops when it stands still (record-run timecode), after learning
// for 45 frames whether the timecode runs freely, in which case it has no opinion. A free-running camera's
// timecode may stand still for a while (a re-preset, a menu change): once it runs again the trigger learns
// afresh. Timecode that stands still for longer than such a hold lasts belongs to a camera that was
// recording while the trigger learned, and was cut: that camera is followed from there.
class RecRunTrigger final : public TriggerDetector {
public:
    static constexpr int64_t kLearningFrames = 45;
    static constexpr float kFreeRunRatio = 0.8f; // compared as floats: 36 of 45 is not above it
    static constexpr int64_t kRunFramesToRecord = 2;
    static constexpr int64_t kStillFramesToStop = 3;
    // The longest a free-running camera's timecode stands still and runs on: a longer stand is a cut.
    static constexpr int64_t kLongestFreeRunHold = 60;

    TriggerState evaluate(const std::optional<Timecode>& timecode, std::optional<uint32_t> userBits,
                          const DLAncPackets& ancillary) override;

private:
    void learnAgain();

    // All fields: channel queue only.
    int64_t m_initRemaining = kLearningFrames;
    int64_t m_initRunFrames = 0;
    int64_t m_initStillFrames = 0;
    bool m_isFreeRun = false;
    bool m_freeRunWithdrawn = false; // the free-running timecode stood still for the stop count and still does
    std::optional<Timecode> m_last;
    int64_t m_runCount = 0;
    int64_t m_stillCount = 0;
    TriggerState m_state = TriggerState::Unknown;
};

// RED cameras signal recording over an RCP2 connection, which is not made: records by hand only.
class RedRcp2Trigger final : public TriggerDetector {
public:
    TriggerState evaluate(const std::optional<Timecode>& timecode, std::optional<uint32_t> userBits,
                          const DLAncPackets& ancillary) override;
};

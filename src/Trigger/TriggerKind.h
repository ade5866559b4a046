// The trigger kinds an operator chooses per camera, their stored labels, and building a kind's trigger.
#pragma once

#include "Trigger/TriggerDetector.h"
#include "Trigger/TriggerProfiles.h"

#include <QString>

#include <array>
#include <memory>
#include <optional>

class SerialQueue;

// Stored per device by its label; kinds compare by case.
enum class TriggerKind { Manual, CameraFlag, OsdRec, Arri, Sony, Red, RecRun };

inline constexpr std::array<TriggerKind, 7> kAllTriggerKinds = {
    TriggerKind::Manual, TriggerKind::CameraFlag, TriggerKind::OsdRec, TriggerKind::Arri,
    TriggerKind::Sony,   TriggerKind::Red,        TriggerKind::RecRun,
};

// The kind's label, which is also its stored form ("수동", "Rec Run TC", …).
QString triggerKindLabel(TriggerKind kind);
// The kind whose label is exactly text (case-sensitive, whole text); none for any other text.
std::optional<TriggerKind> triggerKindFromLabel(const QString& text);

// A kind's trigger and the status text the channel shows with it (empty clears an earlier message).
struct BuiltTrigger {
    std::shared_ptr<TriggerDetector> trigger;
    QString statusText;
};

// Builds the trigger for kind. resultQueue is the channel's work queue (the camera-flag trigger's
// on-screen-display scans apply their results there). Arri and Sony read the profiles afresh each time.
// OsdRec never reaches a channel; should it, it builds the camera-flag trigger it loads as. Main thread.
BuiltTrigger makeTrigger(TriggerKind kind, std::shared_ptr<SerialQueue> resultQueue);
// The same with the profiles already read (profiles are read only by the first form, and only for
// Arri and Sony).
BuiltTrigger makeTrigger(TriggerKind kind, std::shared_ptr<SerialQueue> resultQueue,
                         const TriggerProfiles::Loaded& profiles);

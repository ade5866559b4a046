// Trigger kind labels and the table of which trigger and status text each kind gets.
#include "Trigger/TriggerKind.h"

#include "Trigger/CameraRecFlagTrigger.h"
#include "Trigger/RecordTriggers.h"

namespace {
// Turns an operator's trigger kind into a trigger object with its status text, and converts kinds
// to and from their stored labels. The two-argument makeTrigger settles whether the profiles file
// is read, then hands over to the three-argument form, whose switch builds the object. The two
// maker kinds pass through makeProfileTrigger, which falls back to a manual trigger. Label lookup
// searches the output of triggerKindLabel, so both directions share one set of texts.
constexpr auto kArriProfileKey = "arri";
constexpr auto kSonyProfileKey = "sony";
const QString kProfileInactiveSuffix = QStringLiteral(" 프로파일이 비활성 → 수동으로 동작");
const QString kRedStatus = QStringLiteral("RCP2 연결 전까지는 수동");
const QString kMessageSeparator = QStringLiteral(" · ");

BuiltTrigger makeProfileTrigger(const QString& key, const TriggerProfiles::Loaded& loaded)
{
    BuiltTrigger built;
    const auto it = loaded.profiles.constFind(key);
    // A missing profile and a disabled one end alike. The end test must come first, because the
    // iterator may not be dereferenced there.
    if (it != loaded.profiles.constEnd() && it->enabled) {
        built.trigger = std::make_shared<VancFlagTrigger>(*it);
    } else {
        built.trigger = std::make_shared<ManualTrigger>();
        built.statusText = key + kProfileInactiveSuffix;
    }
    // A damaged profiles file is said too, so that the built-in profiles are never a silent change.
    if (!loaded.message.isEmpty()) {
        // The file error goes first: with message "M" and no usable "arri" profile the text is "M
        // · arri" plus the suffix.
        built.statusText = built.statusText.isEmpty() ? loaded.message
                                                      : loaded.message + kMessageSeparator + built.statusText;
    }
    return built;
}
} // namespace

QString triggerKindLabel(TriggerKind kind)
{
    // These texts are what is stored, so changing one stops labels saved earlier from matching.
    switch (kind) {
    case TriggerKind::Manual:
        return QStringLiteral("수동");
    case TriggerKind::CameraFlag:
        return QStringLiteral("카메라 REC 플래그 자동");
    case TriggerKind::OsdRec:
        return QStringLiteral("화면 OSD 자동인식");
    case TriggerKind::Arri:
        return QStringLiteral("ARRI (VANC)");
    case TriggerKind::Sony:
        return QStringLiteral("Sony (VANC)");
    case TriggerKind::Red:
        return QStringLiteral("RED (RCP2)");
    case TriggerKind::RecRun:
        return QStringLiteral("Rec Run TC");
    }
    return {};
}

std::optional<TriggerKind> triggerKindFromLabel(const QString& text)
{
    for (const TriggerKind kind : kAllTriggerKinds) {
        if (triggerKindLabel(kind) == text) {
            return kind;
        }
    }
    return std::nullopt;
}

BuiltTrigger makeTrigger(TriggerKind kind, std::shared_ptr<SerialQueue> resultQueue)
{
    if (kind == TriggerKind::Arri || kind == TriggerKind::Sony) {
        return makeTrigger(kind, std::move(resultQueue), TriggerProfiles::loadWithMessage());
    }
    // Empty profiles suffice, since no remaining kind looks at them.
    return makeTrigger(kind, std::move(resultQueue), TriggerProfiles::Loaded{});
}

BuiltTrigger makeTrigger(TriggerKind kind, std::shared_ptr<SerialQueue> resultQueue,
                         const TriggerProfiles::Loaded& profiles)
{
    switch (kind) {
    case TriggerKind::Manual:
        return {std::make_shared<ManualTrigger>(), {}};
    case TriggerKind::CameraFlag:
    case TriggerKind::OsdRec:
        return {std::make_shared<CameraRecFlagTrigger>(std::move(resultQueue)), {}};
    case TriggerKind::Arri:
        return makeProfileTrigger(QLatin1String(kArriProfileKey), profiles);
    case TriggerKind::Sony:
        return makeProfileTrigger(QLatin1String(kSonyProfileKey), profiles);
    case TriggerKind::Red:
        return {std::make_shared<RedRcp2Trigger>(), kRedStatus};
    case TriggerKind::RecRun:
        return {std::make_shared<RecRunTrigger>(), {}};
    }
    // Reached only by a value outside the enumeration; the caller still gets a non-null trigger.
    return {std::make_shared<ManualTrigger>(), {}};
}

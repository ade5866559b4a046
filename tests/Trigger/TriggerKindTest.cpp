// Trigger kinds: stored labels, and which trigger and status text each kind gets.
#include "Trigger/CameraRecFlagTrigger.h"
#include "Trigger/RecordTriggers.h"
#include "Trigger/TriggerKind.h"

#include "Platform/SerialQueue.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace {
// Pins two mappings: each trigger kind to its stored label and exactly back, and each kind, with a
// set of loaded profiles, to the trigger and status text that makeTrigger gives. The label test
// stands alone; the factory tests share a fixture whose serial queue lives for one test. Built
// triggers are judged by their run-time type and by the optional interfaces a cast finds on them.
TEST(TriggerKind, LabelsAreTheStoredFormAndMapBackExactly)
{
    const struct {
        TriggerKind kind;
        const char* label;
    } rows[] = {
        {TriggerKind::Manual, "수동"},
        {TriggerKind::CameraFlag, "카메라 REC 플래그 자동"},
        {TriggerKind::OsdRec, "화면 OSD 자동인식"},
        {TriggerKind::Arri, "ARRI (VANC)"},
        {TriggerKind::Sony, "Sony (VANC)"},
        {TriggerKind::Red, "RED (RCP2)"},
        {TriggerKind::RecRun, "Rec Run TC"},
    };
    // The loop below indexes kAllTriggerKinds by row, so a length mismatch must end the test here
    // before an index runs past the end.
    ASSERT_EQ(std::size(rows), kAllTriggerKinds.size());
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(kAllTriggerKinds[i], rows[i].kind) << "order";
        EXPECT_EQ(triggerKindLabel(rows[i].kind), QString::fromUtf8(rows[i].label));
        EXPECT_EQ(triggerKindFromLabel(QString::fromUtf8(rows[i].label)), rows[i].kind) << rows[i].label;
    }
    // Near misses in letter case, outer spaces or length give no kind at all: the lookup neither
    // trims, folds case nor accepts a prefix.
    for (const char* other : {"rec run tc", "Rec Run TC ", " 수동", "SONY (VANC)", "ARRI", "", "카메라 REC 플래그"}) {
        EXPECT_FALSE(triggerKindFromLabel(QString::fromUtf8(other)).has_value()) << other;
    }
}

class TriggerKindFactoryTest : public ::testing::Test {
protected:
    // Runs after the test body, so triggers held in its locals are already destroyed when the
    // queue shuts down. The shutdown comes before the wait, which waits for that stop.
    void TearDown() override
    {
        queue->shutdown();
        queue->waitUntilStopped(5000);
    }

    std::shared_ptr<SerialQueue> queue = std::make_shared<SerialQueue>(QStringLiteral("capture.channel.2"));
};

TEST_F(TriggerKindFactoryTest, BuildsEachKindsTriggerWithItsStatusText)
{
    const VancFlagProfile enabled{true, "vanc", "0x52", "0x4D", 10, "0x02", true, std::nullopt};
    // A copy that differs only in the enabled flag, so the "sony disabled" row can fail for no
    // other reason.
    VancFlagProfile disabled = enabled;
    disabled.enabled = false;
    const TriggerProfiles::Loaded arriOnly{{{"arri", enabled}, {"sony", disabled}}, {}};
    const TriggerProfiles::Loaded none{};
    // Carries a load message as well as a usable arri profile, to show how that message combines
    // with the trigger's own status text.
    const TriggerProfiles::Loaded damaged{{{"arri", enabled}}, QStringLiteral("트리거 프로파일 파일 오류 (x) → 기본 프로파일 사용")};

    const struct {
        const char* name;
        TriggerKind kind;
        TriggerProfiles::Loaded profiles;
        // type_info cannot be copied; the reference stays valid because typeid's objects live
        // until the program ends.
        const std::type_info& type;
        QString status;
    } rows[] = {
        {"manual", TriggerKind::Manual, arriOnly, typeid(ManualTrigger), ""},
        {"camera flag", TriggerKind::CameraFlag, arriOnly, typeid(CameraRecFlagTrigger), ""},
        {"stored display kind", TriggerKind::OsdRec, arriOnly, typeid(CameraRecFlagTrigger), ""},
        {"arri enabled", TriggerKind::Arri, arriOnly, typeid(VancFlagTrigger), ""},
        {"sony disabled", TriggerKind::Sony, arriOnly, typeid(ManualTrigger), "sony 프로파일이 비활성 → 수동으로 동작"},
        {"arri missing", TriggerKind::Arri, none, typeid(ManualTrigger), "arri 프로파일이 비활성 → 수동으로 동작"},
        {"red", TriggerKind::Red, arriOnly, typeid(RedRcp2Trigger), "RCP2 연결 전까지는 수동"},
        {"record run", TriggerKind::RecRun, arriOnly, typeid(RecRunTrigger), ""},
        {"arri from the built-in after a damaged file", TriggerKind::Arri, damaged, typeid(VancFlagTrigger),
         damaged.message},
        {"sony missing after a damaged file", TriggerKind::Sony, damaged, typeid(ManualTrigger),
         damaged.message + " · sony 프로파일이 비활성 → 수동으로 동작"},
    };
    for (const auto& row : rows) {
        const BuiltTrigger built = makeTrigger(row.kind, queue, row.profiles);
        ASSERT_TRUE(built.trigger) << row.name;
        // typeid gives the run-time type here because it is applied to a reference to a
        // polymorphic base.
        const TriggerDetector& trigger = *built.trigger;
        EXPECT_EQ(typeid(trigger), row.type) << row.name;
        EXPECT_EQ(built.statusText, row.status) << row.name;
    }

    const BuiltTrigger arri = makeTrigger(TriggerKind::Arri, queue, arriOnly);
    // The cast relies on the "arri enabled" row above: an enabled profile yields a
    // VancFlagTrigger.
    EXPECT_EQ(static_cast<const VancFlagTrigger&>(*arri.trigger).profile(), enabled);
}

TEST_F(TriggerKindFactoryTest, ChannelFindsTheOptionalInterfacesAtRunTime)
{
    const BuiltTrigger cameraFlag = makeTrigger(TriggerKind::CameraFlag, queue);
    EXPECT_NE(dynamic_cast<FrameAwareTrigger*>(cameraFlag.trigger.get()), nullptr);
    EXPECT_NE(dynamic_cast<TimecodeFlagAware*>(cameraFlag.trigger.get()), nullptr);
    // The casts start from the base pointer, so null means that the object itself lacks the
    // interface.
    for (const TriggerKind kind : {TriggerKind::Manual, TriggerKind::Red, TriggerKind::RecRun}) {
        const BuiltTrigger built = makeTrigger(kind, queue);
        EXPECT_EQ(dynamic_cast<FrameAwareTrigger*>(built.trigger.get()), nullptr);
        EXPECT_EQ(dynamic_cast<TimecodeFlagAware*>(built.trigger.get()), nullptr);
    }
    // Arri and Sony read the profiles (here the built-in ones, unless the user has a file).
    EXPECT_TRUE(makeTrigger(TriggerKind::Sony, queue).trigger);
}
} // namespace

// The diagnosis order, the checklist, the report and version comparison.
#include "App/DeviceDiagnostics.h"

#include <gtest/gtest.h>

namespace {

// Checks how a DeviceDiagnostics value turns driver and device facts into a problem message, a
// five-row checklist, a text report and an equality result. checkedDriver() supplies the baseline:
// checked, installed, 16.0 against a required 16.0, loadable and discovery started, with no device
// accepted or rejected. Tests alter their own copy of it, so no state passes between them. Since
// the baseline holds no device, problem() on it already gives the no-device message, not an empty
// result.
DeviceDiagnostics checkedDriver()
{
    DeviceDiagnostics d;
    d.frameworkInstalled = true;
    d.installedVersion = QStringLiteral("16.0");
    d.requiredVersion = QStringLiteral("16.0");
    d.driverLoadable = true;
    d.discoveryStarted = true;
    d.checked = true;
    return d;
}

// Runs of digits are compared as numbers, so 9 sorts below 10, and a missing part counts as zero,
// so "16" equals "16.0.0". Other characters only separate runs: "v16 beta 2" reads as 16, 2 and
// equals "16.2".
TEST(DeviceDiagnosticsTest, CompareVersions)
{
    struct Row {
        const char* a;
        const char* b;
        int expected;
    };
    const Row rows[] = {
        {"16.0.1", "16.0", 1}, {"15.3", "16.0", -1}, {"16", "16.0.0", 0}, {"16.0a", "16.0", 0},
        {"", "", 0},           {"9.9", "10", -1},    {"v16 beta 2", "16.2", 0},
        {"99999999999999999999.1", "1", 0}, // a run too long for a number is skipped
    };
    for (const Row& row : rows) {
        EXPECT_EQ(DeviceDiagnostics::compare(row.a, row.b), row.expected) << row.a << " vs " << row.b;
    }
}

TEST(DeviceDiagnosticsTest, ProblemTakesTheFirstRuleThatApplies)
{
    struct Row {
        const char* why;
        std::function<void(DeviceDiagnostics&)> change;
        std::optional<QString> expected;
    };
    const QString lowVersion = "Desktop Video 드라이버 버전이 낮습니다 (현재 15.3 · 16.0 이상 필요). 최신 버전을 설치하고 재시동하세요.";
    const QString noDevice = "드라이버는 정상이지만 연결된 장비를 찾지 못했습니다. 케이블·전원·Thunderbolt 연결을 확인하세요.";
    const QString notLoaded =
        "드라이버를 불러오지 못했습니다. Secure Boot를 쓰는 경우 Blackmagic 드라이버 키 등록(MOK)을 허용하고 컴퓨터를 재시동하세요.";
    // Several rows break two rules at once to fix their order. "low version" is also not loadable,
    // yet the version message wins; "not loadable" also has no device, yet the driver message
    // wins.
    const Row rows[] = {
        {"not checked yet", [](auto& d) { d.checked = false; d.frameworkInstalled = true; d.driverLoadable = false; }, std::nullopt},
        {"a device accepted", [](auto& d) { d.acceptedNames = {"Card 1"}; d.rejected.append({QUuid::createUuid(), "X", "r"}); }, std::nullopt},
        {"no framework", [](auto& d) { d.frameworkInstalled = false; d.driverLoadable = false; }, std::nullopt},
        {"rejected before version",
         [](auto& d) {
             d.installedVersion = "15.3";
             // Two rejections are added, and the expected text names Card 1 alone: the first entry
             // in the list supplies both name and reason.
             d.rejected.append({QUuid::createUuid(), "Card 1", "입력이 없습니다"});
             d.rejected.append({QUuid::createUuid(), "Card 2", "다른 이유"});
         },
         QString("Card 1: 입력이 없습니다")},
        {"low version", [](auto& d) { d.installedVersion = "15.3"; d.driverLoadable = false; }, lowVersion},
        {"nothing found", [](auto&) {}, noDevice},
        {"no version, nothing found", [](auto& d) { d.installedVersion.reset(); }, noDevice},
        {"not loadable", [](auto& d) { d.driverLoadable = false; }, notLoaded},
        {"discovery failed", [](auto& d) { d.discoveryStarted = false; }, notLoaded},
    };
    for (const Row& row : rows) {
        // A fresh baseline for each row keeps one row's change from leaking into the next.
        DeviceDiagnostics d = checkedDriver();
        row.change(d);
        EXPECT_EQ(d.problem(), row.expected) << row.why;
    }
}

TEST(DeviceDiagnosticsTest, StepsExplainEachRow)
{
    DeviceDiagnostics low = checkedDriver();
    low.installedVersion = "15.3";
    auto steps = low.steps();
    ASSERT_EQ(steps.size(), 5);
    EXPECT_EQ(steps[1].title, "드라이버 버전");
    EXPECT_FALSE(steps[1].ok);
    EXPECT_EQ(steps[1].detail, "15.3 · 16.0 이상 필요");
    EXPECT_EQ(steps[3].detail, "연결된 장비를 찾지 못했습니다");
    EXPECT_EQ(steps[4].detail, "사용할 수 있는 장비가 없습니다");

    DeviceDiagnostics unknown = checkedDriver();
    // An unknown version passes its row instead of failing it, in line with problem(), which then
    // moves on to the no-device message.
    unknown.installedVersion.reset();
    EXPECT_TRUE(unknown.steps()[1].ok);
    EXPECT_TRUE(unknown.steps()[1].detail.startsWith("알 수 없음"));

    DeviceDiagnostics missing;
    missing.requiredVersion = "16.0";
    steps = missing.steps();
    EXPECT_FALSE(steps[0].ok);
    EXPECT_EQ(steps[0].detail, "설치되어 있지 않습니다");
    EXPECT_FALSE(steps[1].ok);
    // The checklist shows failures here while problem() stays silent, so an empty problem does not
    // mean that the rows are all ok.
    EXPECT_FALSE(missing.problem());

    DeviceDiagnostics one = checkedDriver();
    one.acceptedNames = {"DeckLink Duo (1)"};
    steps = one.steps();
    EXPECT_EQ(steps[3].detail, "1대");
    EXPECT_TRUE(steps[4].ok);
    EXPECT_EQ(steps[4].detail, "DeckLink Duo (1)");
}

TEST(DeviceDiagnosticsTest, ReportListsStepsAndRejectedDevices)
{
    DeviceDiagnostics d = checkedDriver();
    d.rejected.append({QUuid::createUuid(), "Card 1", "사유 1"});
    d.rejected.append({QUuid::createUuid(), "Card 2", "사유 2"});
    const QStringList lines = d.report().split('\n');
    // One heading, five steps and two rejected devices make eight lines; the indexes below depend
    // on this layout.
    ASSERT_EQ(lines.size(), 1 + 5 + 2);
    EXPECT_TRUE(lines[0].startsWith("Takekeeper ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(" · " + DeviceDiagnostics::machineModel()));
    EXPECT_EQ(lines[1], "✅ Desktop Video 설치: 설치됨");
    // Rejected devices count as found, hence 2 with none accepted; the next row fails with the
    // first rejection's reason.
    EXPECT_EQ(lines[4], "✅ 장비 발견: 2대");
    EXPECT_EQ(lines[5], "❌ 캡처 사용 가능: 사유 1");
    EXPECT_EQ(lines[6], "  · 사용 불가 — Card 1: 사유 1");
    EXPECT_EQ(lines[7], "  · 사용 불가 — Card 2: 사유 2");
    EXPECT_FALSE(d.report().endsWith('\n'));
}

TEST(DeviceDiagnosticsTest, EqualityLeavesOutIdsReasonsAndRequiredVersion)
{
    DeviceDiagnostics a = checkedDriver();
    DeviceDiagnostics b = checkedDriver();
    // createUuid() gives each side its own id, so the two entries differ in id and reason and
    // share only the name.
    a.rejected.append({QUuid::createUuid(), "Card", "one"});
    b.rejected.append({QUuid::createUuid(), "Card", "two"});
    b.requiredVersion = "17.0";
    EXPECT_EQ(a, b);
    b.checked = false;
    EXPECT_NE(a, b);
}

} // namespace

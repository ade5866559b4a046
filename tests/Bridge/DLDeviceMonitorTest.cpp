// Discovery through the monitor, the rejection texts, the driver queries and a missing driver library.
#include "BridgeTestSupport.h"

#include "Bridge/CardDriver.h"
#include "Bridge/DLDeviceMonitor.h"
#include "Bridge/DLDriverInfo.h"
#include "Platform/MainThread.h"

#include <dlfcn.h>

namespace {

// Collects what the monitor reports, checking that every callback runs on the main thread.
struct MonitorLog {
    // The callbacks keep a pointer to this log, so it must stay at one address and be alive
    // whenever main-thread events can reach the monitor. The tests build it before start(), so
    // that cards already present are recorded as well.
    explicit MonitorLog(DLDeviceMonitor& monitor)
    {
        monitor.setOnDeviceArrived([this](const std::shared_ptr<DLInputDevice>& device) {
            offMain += !isMainThread();
            arrived.push_back(device);
        });
        monitor.setOnDeviceRemoved([this](const std::shared_ptr<DLInputDevice>& device) {
            offMain += !isMainThread();
            removed.push_back(device);
        });
        monitor.setOnDeviceRejected([this](const QString& name, const QString& reason) {
            offMain += !isMainThread();
            rejected.emplace_back(name, reason);
        });
    }
    std::vector<std::shared_ptr<DLInputDevice>> arrived;
    std::vector<std::shared_ptr<DLInputDevice>> removed;
    // Pairs of the card's name and the reason text, in the order the rejections came in.
    std::vector<std::pair<QString, QString>> rejected;
    // Grows by one for each callback that ran on another thread, since adding a bool adds 0 or 1.
    // The callbacks only count; the tests compare the total with 0 at the end.
    int offMain = 0;
};

// Unlike the two texts below, this one carries no driver version: an output-only card cannot
// capture whatever driver is installed.
const QString kOutputOnly = QStringLiteral("출력 전용 장비라 캡처(입력)를 할 수 없습니다.");

QString tooOld(const QString& installed)
{
    return QStringLiteral("Desktop Video 드라이버 버전이 낮습니다 (현재 ") + installed +
           QStringLiteral(" · 16.0 이상 필요). 최신 Desktop Video를 설치하고 재시동하세요.");
}

// Joined from pieces instead of filled in with QString::arg, so a version such as "16.%2 beta %1"
// stands in the expected text unchanged. One of the rejection cases relies on this.
QString noInput(const QString& installed)
{
    return QStringLiteral("입력 기능에 연결하지 못했습니다. 드라이버가 너무 오래되었거나 캡처 장비가 아닐 수 있습니다 (드라이버 ") +
           installed + QStringLiteral(" · 16.0 이상 필요).");
}

TEST_F(VirtualCardTest, TheBridgeTalksToTheDriverInstanceTheTestsControl)
{
    ASSERT_TRUE(CardDriver::isLoaded()) << CardDriver::loadError().toStdString();
    // RTLD_NOLOAD gives a handle only if the library is already in the process and null otherwise,
    // so this lookup cannot itself load a second copy and make the comparison below meaningless.
    void* same = dlopen(CardDriver::libraryPath().toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(same, nullptr);
    // Equal addresses mean that the bridge and the test share one set of virtual card state. With
    // two copies, the tests would step cards the bridge does not see.
    EXPECT_EQ(dlsym(same, "vcard_step"), reinterpret_cast<void*>(&vcard_step));
    // Gives back the reference that dlopen added above.
    dlclose(same);

    EXPECT_TRUE(DLDriverInfo::frameworkInstalled());
    EXPECT_TRUE(DLDriverInfo::driverLoadable());
    EXPECT_EQ(DLDriverInfo::requiredVersion(), QStringLiteral("16.0"));
    // No version has been set in this test yet, so this is what the virtual driver reports after
    // the reset in SetUp.
    EXPECT_EQ(DLDriverInfo::installedVersion(), QStringLiteral("16.1"));
    vcard_set_version("15.3");
    EXPECT_EQ(DLDriverInfo::installedVersion(), QStringLiteral("15.3"));
    vcard_set_version("");
    EXPECT_EQ(DLDriverInfo::installedVersion(), std::nullopt);
    // A null version stands for a driver that reports none. The result is nullopt, not a text, and
    // the rejection messages then show the Korean words for "unknown" in its place.
    vcard_set_version(nullptr);
    EXPECT_EQ(DLDriverInfo::installedVersion(), std::nullopt);
}

TEST_F(VirtualCardTest, TheMonitorReportsPresentAndLaterDevicesAndTheSameDeviceWhenItLeaves)
{
    // Added before the monitor exists, so its arrival can only come from start() reporting what is
    // already there. The second card below takes the other way, arriving while the monitor runs.
    const int first = vcard_add_device(R"({"name": "Duo 1"})");
    DLDeviceMonitor monitor;
    MonitorLog log(monitor);
    ASSERT_TRUE(monitor.start());
    EXPECT_TRUE(monitor.start()); // already running
    // Arrivals reach the log through the main thread's event loop, so the test has to pump it. The
    // assertion stops the test on a timeout, before arrived[0] would be read from an empty vector.
    ASSERT_TRUE(pumpUntil([&] { return log.arrived.size() == 1; }));
    EXPECT_EQ(log.arrived[0]->displayName(), QStringLiteral("Duo 1"));

    const int second = vcard_add_device(R"({"name": "Duo 2"})");
    ASSERT_TRUE(pumpUntil([&] { return log.arrived.size() == 2; }));
    EXPECT_EQ(log.arrived[1]->displayName(), QStringLiteral("Duo 2"));
    EXPECT_EQ(monitor.devices().size(), 2);

    vcard_remove_device(first);
    ASSERT_TRUE(pumpUntil([&] { return log.removed.size() == 1; }));
    // Compares the pointers: the removal must hand back the very object that was announced, so
    // that a receiver can find it among those it holds.
    EXPECT_EQ(log.removed[0], log.arrived[0]);
    EXPECT_EQ(monitor.devices().size(), 1);
    EXPECT_EQ(log.offMain, 0);

    // Stopping forgets the devices without reporting them removed.
    monitor.stop();
    vcard_remove_device(second);
    // Nothing is expected to happen, so there is no condition to wait for; this runs whatever is
    // already queued, and the count must still be the 1 from the first card.
    QCoreApplication::processEvents();
    EXPECT_EQ(log.removed.size(), 1u);
    EXPECT_TRUE(monitor.devices().isEmpty());
}

TEST_F(VirtualCardTest, UnusableCardsAreRejectedWithTheirOwnReasonAndTheirRemovalIsSilent)
{
    struct Case {
        const char* name;
        std::string description;
        const char* version; // null: the driver reports none
        QString reason;
    };
    // The kind of card picks the text, not the version alone: the third and fourth rows both have
    // no version, yet "legacy" asks for a newer driver and "other" says that no input could be
    // reached.
    const Case cases[] = {
        {"output only", R"({"kind": "outputOnly", "name": "Out Card"})", "16.1", kOutputOnly},
        {"older driver", R"({"kind": "legacy", "name": "Old Card"})", "11.7", tooOld(QStringLiteral("11.7"))},
        {"older, unreadable version", R"({"kind": "legacy", "name": "Old Card"})", nullptr, tooOld(QStringLiteral("알 수 없음"))},
        {"no input", R"({"kind": "other", "name": "Odd Card"})", nullptr, noInput(QStringLiteral("알 수 없음"))},
        {"no input, placeholder in the version", R"({"kind": "other", "name": ""})", "16.%2 beta %1",
         noInput(QStringLiteral("16.%2 beta %1"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The good card added at the end of the previous round must be gone before a new monitor
        // starts, or it would be reported as present and break the check that nothing arrived.
        vcard_reset();
        vcard_set_version(c.version);
        DLDeviceMonitor monitor;
        MonitorLog log(monitor);
        ASSERT_TRUE(monitor.start());
        const int id = vcard_add_device(c.description.c_str());
        ASSERT_TRUE(pumpUntil([&] { return log.rejected.size() == 1; }));
        EXPECT_EQ(log.rejected[0].second, c.reason);
        EXPECT_TRUE(log.arrived.empty());

        vcard_remove_device(id);
        // A later arrival proves the removal was handled before it, and reported nothing.
        vcard_add_device(R"({"name": "Good Card"})");
        ASSERT_TRUE(pumpUntil([&] { return log.arrived.size() == 1; }));
        EXPECT_TRUE(log.removed.empty());
        EXPECT_EQ(log.offMain, 0);
    }
}

TEST_F(VirtualCardTest, ARejectedCardWithoutANameIsCalledByTheVendorsWord)
{
    DLDeviceMonitor monitor;
    MonitorLog log(monitor);
    ASSERT_TRUE(monitor.start());
    vcard_add_device(R"({"kind": "outputOnly", "name": ""})");
    ASSERT_TRUE(pumpUntil([&] { return log.rejected.size() == 1; }));
    EXPECT_EQ(log.rejected[0].first, QStringLiteral("Blackmagic 장비"));
}

TEST_F(VirtualCardTest, AMonitorThatIsGoneHearsNothing)
{
    int arrivals = 0;
    {
        DLDeviceMonitor monitor;
        monitor.setOnDeviceArrived([&](const std::shared_ptr<DLInputDevice>&) { ++arrivals; });
        ASSERT_TRUE(monitor.start());
        // The inner scope ends without pumping, so the monitor is destroyed while this arrival is
        // still waiting in the queue.
        vcard_add_device(R"({})"); // posted to the main thread, not yet run
    }
    vcard_add_device(R"({})");
    // The witness reports both cards as present. Waiting for its two arrivals also runs the event
    // loop past the callback posted for the first monitor, so a count of 0 means that callback was
    // discarded, not that it is still pending.
    DLDeviceMonitor witness;
    int witnessed = 0;
    witness.setOnDeviceArrived([&](const std::shared_ptr<DLInputDevice>&) { ++witnessed; });
    ASSERT_TRUE(witness.start());
    ASSERT_TRUE(pumpUntil([&] { return witnessed == 2; }));
    EXPECT_EQ(arrivals, 0);
}

// Runs in a process of its own (the driver is loaded once per process): a driver path that does not
// exist leaves discovery off and the diagnostics with the reason.
TEST(MissingDriverTest, DiscoveryDoesNotStartAndTheDiagnosticsSayWhy)
{
    // The threadsafe style runs the test binary afresh for the child instead of only forking. A
    // plain fork would inherit a driver that earlier tests had loaded, and the path set below
    // would come too late.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The path variable is set before the first use of the driver. Failed expectations in the
    // child would not reach the parent, so the conditions are folded into the exit code: 0 if all
    // of them hold, 1 otherwise.
    EXPECT_EXIT(
        {
            qputenv(CardDriver::kDriverPathVariable, "/nonexistent/libno_such_driver.so");
            DLDeviceMonitor monitor;
            const bool started = monitor.start();
            const bool ok = !started && !DLDriverInfo::frameworkInstalled() && !DLDriverInfo::driverLoadable() &&
                            !DLDriverInfo::installedVersion() &&
                            DLDriverInfo::libraryPath() == QStringLiteral("/nonexistent/libno_such_driver.so") &&
                            DLDriverInfo::loadError().contains(QStringLiteral("libno_such_driver"));
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace

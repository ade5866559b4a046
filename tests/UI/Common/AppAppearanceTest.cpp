// The stored appearance choice and the schemes and palettes it gives.
#include "UI/Common/AppAppearance.h"

#include "EventLoop.h"
#include "Platform/Settings.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>

#include <gtest/gtest.h>

TEST(AppAppearance, SavedReadsExactlyTheThreeRawValuesAndElseSystem)
{
    QTemporaryDir dir;
    Settings store(dir.filePath("settings.ini"));
    EXPECT_EQ(Appearance::saved(AppSettings(store)), AppAppearance::system) << "absent";

    struct Row {
        QVariant stored;
        AppAppearance expected;
    };
    const Row rows[] = {
        {"system", AppAppearance::system}, {"light", AppAppearance::light}, {"dark", AppAppearance::dark},
        {"Dark", AppAppearance::system},   {"auto", AppAppearance::system}, {"", AppAppearance::system},
        {" dark", AppAppearance::system},  {1, AppAppearance::system},
    };
    for (const Row& row : rows) {
        store.setValue(SettingsKey::appearance, row.stored);
        EXPECT_EQ(Appearance::saved(AppSettings(store)), row.expected) << row.stored.toString().toStdString();
        EXPECT_EQ(store.value(SettingsKey::appearance), row.stored) << "reading never rewrites the key";
    }
}

TEST(AppAppearance, CasesRawValuesAndLabelsInPickerOrder)
{
    const QList<AppAppearance> expected = {AppAppearance::system, AppAppearance::light, AppAppearance::dark};
    EXPECT_EQ(Appearance::allCases(), expected);
    QStringList raw, labels;
    for (AppAppearance a : Appearance::allCases()) {
        raw << Appearance::rawValue(a);
        labels << Appearance::label(a);
        EXPECT_EQ(Appearance::fromRawValue(Appearance::rawValue(a)), a);
    }
    EXPECT_EQ(raw, QStringList({"system", "light", "dark"}));
    EXPECT_EQ(labels, QStringList({"시스템", "라이트", "다크"}));
    EXPECT_EQ(Appearance::fromRawValue("LIGHT"), std::nullopt);
}

TEST(AppAppearance, SystemFollowsTheDesktopAndTheOthersIgnoreIt)
{
    const auto darkDesktop = [] { return ColorScheme::dark; };
    const auto lightDesktop = [] { return ColorScheme::light; };
    EXPECT_EQ(Appearance::resolve(AppAppearance::system, darkDesktop), ColorScheme::dark);
    EXPECT_EQ(Appearance::resolve(AppAppearance::system, lightDesktop), ColorScheme::light);
    EXPECT_EQ(Appearance::resolve(AppAppearance::light, darkDesktop), ColorScheme::light);
    EXPECT_EQ(Appearance::resolve(AppAppearance::dark, lightDesktop), ColorScheme::dark);
    EXPECT_EQ(Appearance::resolve(AppAppearance::system, nullptr), ColorScheme::light) << "no desktop preference";
}

TEST(AppAppearance, ApplyingSetsThePaletteThatTheThemeReadsItsSchemeFrom)
{
    Appearance::apply(AppAppearance::dark);
    EXPECT_EQ(Theme::scheme(), ColorScheme::dark);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), Theme::bar(ColorScheme::dark));
    EXPECT_GT(QApplication::palette().color(QPalette::WindowText).lightness(), 200);

    Appearance::apply(AppAppearance::light);
    EXPECT_EQ(Theme::scheme(), ColorScheme::light);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), Theme::bar(ColorScheme::light));
    EXPECT_LT(QApplication::palette().color(QPalette::WindowText).lightness(), 60);
}

namespace {

// The desktop's settings portal as the application meets it: Read answers the colour scheme wrapped twice
// in variants (as the portal does), and a switch of the desktop sends SettingChanged.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    std::atomic<uint> scheme = 1; // 1 prefers dark, 0 no preference

public slots:
    QDBusVariant Read(const QString& ns, const QString& key)
    {
        if (ns != "org.freedesktop.appearance" || key != "color-scheme")
            return QDBusVariant(QVariant(QString()));
        return QDBusVariant(QVariant::fromValue(QDBusVariant(uint(scheme))));
    }
};

// Counts the portal's SettingChanged signals as they reach a connection.
class SignalsSeen : public QObject {
    Q_OBJECT
public:
    std::atomic<int> count = 0;

public slots:
    void settingChanged(const QDBusMessage&) { ++count; }
};

// A private session bus (a dbus-daemon of the test's own) with the fake portal on it. The portal answers on a
// thread of its own, since the application asks it with a blocking call from the main thread.
class DesktopPortalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(QStandardPaths::findExecutable("dbus-daemon").isEmpty()) << "scripts/setup installs dbus-daemon";
        daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
        ASSERT_TRUE(daemon.waitForStarted(30'000));
        QByteArray line;
        ASSERT_TRUE(pumpUntil([&] {
            daemon.waitForReadyRead(50);
            line += daemon.readAllStandardOutput();
            return line.contains('\n');
        }));
        address = QString::fromUtf8(line.trimmed());
        QDBusConnection portalBus = QDBusConnection::connectToBus(address, "portal");
        ASSERT_TRUE(portalBus.isConnected()) << portalBus.lastError().message().toStdString();
        portal.moveToThread(&portalThread);
        portalThread.start();
        ASSERT_TRUE(portalBus.registerObject("/org/freedesktop/portal/desktop", &portal, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(portalBus.registerService("org.freedesktop.portal.Desktop"));
        QDBusConnection appBus = QDBusConnection::connectToBus(address, "application");
        ASSERT_TRUE(appBus.isConnected());
        Appearance::setDesktopBus(appBus);
    }

    void TearDown() override
    {
        Appearance::setDesktopBus(QDBusConnection(QString())); // no bus: no portal, light
        Appearance::apply(AppAppearance::light);
        QDBusConnection::disconnectFromBus("application");
        QDBusConnection::disconnectFromBus("portal");
        portalThread.quit();
        portalThread.wait();
        daemon.terminate();
        if (!daemon.waitForFinished(10'000)) {
            daemon.kill();
            daemon.waitForFinished();
        }
    }

    // The desktop switches: the portal's signal, as the portal sends it.
    void desktopSwitches(uint scheme)
    {
        portal.scheme = scheme;
        QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/portal/desktop",
                                                         "org.freedesktop.portal.Settings", "SettingChanged");
        signal << QString("org.freedesktop.appearance") << QString("color-scheme")
               << QVariant::fromValue(QDBusVariant(QVariant(scheme)));
        ASSERT_TRUE(QDBusConnection(QStringLiteral("portal")).send(signal));
    }

    QProcess daemon;
    QString address;
    QThread portalThread;
    FakePortal portal;
};

TEST_F(DesktopPortalTest, SystemReadsTheDesktopAndFollowsItAsItSwitches)
{
    EXPECT_EQ(Appearance::desktopScheme(), ColorScheme::dark) << "the portal's Read";
    Appearance::apply(AppAppearance::system);
    EXPECT_EQ(Theme::scheme(), ColorScheme::dark);

    desktopSwitches(0);
    EXPECT_TRUE(pumpUntil([] { return Theme::scheme() == ColorScheme::light; })) << "the desktop turned light";
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), Theme::bar(ColorScheme::light));
    desktopSwitches(1);
    EXPECT_TRUE(pumpUntil([] { return Theme::scheme() == ColorScheme::dark; })) << "and dark again";
}

TEST_F(DesktopPortalTest, AChosenSchemeIgnoresTheDesktopsSwitches)
{
    Appearance::apply(AppAppearance::light);
    // The application's connection delivers a signal to its receivers in the order they connected: once
    // a receiver connected after the application's has it, and the event loop is drained twice, the
    // application has handled it too.
    SignalsSeen seen;
    ASSERT_TRUE(QDBusConnection(QStringLiteral("application"))
                    .connect(QString(), "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                             "SettingChanged", &seen, SLOT(settingChanged(QDBusMessage))));
    desktopSwitches(1);
    ASSERT_TRUE(pumpUntil([&] { return seen.count > 0; })) << "the signal never reached the application's connection";
    for (int i = 0; i < 2; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(Theme::scheme(), ColorScheme::light);
    EXPECT_EQ(Appearance::desktopScheme(), ColorScheme::dark); // the desktop did switch

    // Back to system: the desktop's scheme of now, and its switches again.
    Appearance::apply(AppAppearance::system);
    EXPECT_EQ(Theme::scheme(), ColorScheme::dark);
    desktopSwitches(0);
    EXPECT_TRUE(pumpUntil([] { return Theme::scheme() == ColorScheme::light; }));
}

} // namespace

#include "AppAppearanceTest.moc"

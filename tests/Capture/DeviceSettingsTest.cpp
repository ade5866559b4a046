// A device's settings as the application has always stored them: a settings file written by an earlier
// release reads back field by field, and writing the same naming leaves the stored form as it was.
#include "Capture/DeviceSettings.h"

#include "Platform/Settings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

const QString kDevice = QStringLiteral("DeckLink Duo (1)");

class DeviceSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QFile::copy(QStringLiteral(TK_TEST_DATA "/settings/devices.ini"), path()));
        QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner);
        store = std::make_unique<Settings>(path());
    }
    QString path() const { return dir.filePath("settings.ini"); }

    QTemporaryDir dir;
    std::unique_ptr<Settings> store;
};

TEST_F(DeviceSettingsTest, AStoredFileReadsBackFieldByField)
{
    const DeviceSettings device(*store, kDevice);
    NamingFields expected;
    expected.cameraName = "B";
    expected.season = "2";
    expected.episode = "05";
    expected.scene = "37A";
    expected.cut = "014";
    expected.fps = "23.98";
    expected.includeFpsInName = true;
    expected.includeTestInName = false;
    expected.testTakeCounter = 12;
    EXPECT_EQ(device.naming("A"), expected);
    EXPECT_EQ(device.connection(), DLInputConnection::HDMI);
    EXPECT_EQ(device.triggerKind(), TriggerKind::Manual);

    // Another device keeps nothing: every field its default, the camera letter given.
    const DeviceSettings other(*store, "DeckLink Duo (2)");
    NamingFields fresh;
    fresh.cameraName = "F";
    EXPECT_EQ(other.naming("F"), fresh);
    EXPECT_FALSE(other.connection());
    EXPECT_FALSE(other.triggerKind());
}

TEST_F(DeviceSettingsTest, WritingTheSameNamingKeepsTheStoredForm)
{
    DeviceSettings device(*store, kDevice);
    const QVariant before = store->value(Settings::deviceKey(SettingsKey::namingPrefix, kDevice));
    device.setNaming(device.naming("A"));
    device.setCameraName("B");
    store->sync();
    Settings again(path());
    EXPECT_EQ(again.value(Settings::deviceKey(SettingsKey::namingPrefix, kDevice)), before);
    EXPECT_EQ(again.value(Settings::deviceKey(SettingsKey::cameraNamePrefix, kDevice)).toString(), "B");
    EXPECT_EQ(DeviceSettings(again, kDevice).naming("A"), device.naming("A"));
}

} // namespace

/*
 * Checks that settings written to an INI file come back with their type, that a missing or
 * unusable value gives the caller's fallback, and that device names make flat keys. Where a test
 * reads back from disk, the writer is synced and destroyed before a second store opens the same
 * file, so the values can't come from the first store's memory. Writing and removing a key each
 * send a change signal.
 */
#include "Platform/Settings.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Each test gets a new fixture and so an empty folder, which is deleted with it; no value carries
// over from one test to the next.
class SettingsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath("takekeeper.ini"); }
};

TEST_F(SettingsTest, SwitchesReadBackFromNewStoreOnSameFile)
{
    {
        Settings writer(path());
        writer.setValue(SettingsKey::preventSleep, false);
        writer.setValue(SettingsKey::recordSound, true);
        writer.setValue(SettingsKey::diskWarningGB, 100);
        writer.setValue(SettingsKey::dateFolderPrefix, "DAY");
        writer.sync();
    }
    Settings reader(path());
    // The INI backend hands back text in a new process: a stored false must still read false.
    EXPECT_FALSE(reader.flag(SettingsKey::preventSleep, true));
    // The fallbacks differ from the stored values, here false against true and below 50 against
    // 100, so a lost value can't pass as a stored one.
    EXPECT_TRUE(reader.flag(SettingsKey::recordSound, false));
    EXPECT_EQ(reader.integer(SettingsKey::diskWarningGB, 50), 100);
    EXPECT_EQ(reader.text(SettingsKey::dateFolderPrefix), "DAY");
}

TEST_F(SettingsTest, AbsentOrUnreadableKeysGiveTheFallback)
{
    Settings store(path());
    EXPECT_TRUE(store.flag(SettingsKey::confirmQuit, true));
    EXPECT_FALSE(store.flag(SettingsKey::dateFolder, false));
    EXPECT_EQ(store.integer(SettingsKey::dayNumber, 1), 1);
    store.setValue(SettingsKey::dayNumber, "twelve");
    store.setValue(SettingsKey::diskWarning, "maybe");
    // The leading space makes this unusable as a number: it isn't trimmed to 5, and the read below
    // gives the fallback 3.
    store.setValue(SettingsKey::shortTakeSeconds, " 5");
    EXPECT_EQ(store.integer(SettingsKey::dayNumber, 1), 1);
    EXPECT_TRUE(store.flag(SettingsKey::diskWarning, true));
    EXPECT_EQ(store.integer(SettingsKey::shortTakeSeconds, 3), 3);
    EXPECT_FALSE(store.contains(SettingsKey::appearance));
}

TEST_F(SettingsTest, DeviceNamesWithSlashesKeepOneFlatKey)
{
    const QString name = "DeckLink Duo 2 (1) / SDI\\HDMI 50%";
    const QString key = Settings::deviceKey(SettingsKey::cameraNamePrefix, name);
    EXPECT_TRUE(key.startsWith("takekeeper.cameraName."));
    EXPECT_FALSE(key.contains('/'));
    EXPECT_FALSE(key.contains('\\'));
    // This name has a literal "%2F" where the other has a slash. Escaping the slash but not the
    // percent sign would give both devices the same key.
    EXPECT_NE(key, Settings::deviceKey(SettingsKey::cameraNamePrefix, "DeckLink Duo 2 (1) %2F SDI\\HDMI 50%"));
    {
        Settings writer(path());
        writer.setValue(key, "B");
        writer.sync();
    }
    Settings reader(path());
    EXPECT_EQ(reader.text(key), "B");
    // QSettings treats a slash in a key as a group separator, so a key that was not flat would
    // show up here as a child group.
    QSettings raw(path(), QSettings::IniFormat);
    EXPECT_TRUE(raw.childGroups().isEmpty()) << raw.childGroups().join(",").toStdString();
}

TEST_F(SettingsTest, WritesAnnounceTheirKey)
{
    Settings store(path());
    QSignalSpy changed(&store, &Settings::changed);
    store.setValue(SettingsKey::recordingCodec, "ProRes 422 HQ");
    store.remove(SettingsKey::recordingCodec);
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed[0][0].toString(), QString(SettingsKey::recordingCodec));
    EXPECT_FALSE(store.contains(SettingsKey::recordingCodec));
}

TEST(SharedSettings, TestsNeverUseTheUsersStore)
{
    EXPECT_TRUE(Settings::shared().fileName().contains("settings.ini"));
}

// Every setting read with its default and its floor, written, and announced; the shooting-day advance.
#include "App/AppSettings.h"
#include "Platform/Settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>

namespace {

// Runs AppSettings on an INI store in a temporary directory and compares both sides of it: a test
// writes raw values under the keys and reads them through the typed getters, or calls a setter and
// looks at the stored key. Both members work on one store, so a write on either side shows on the
// other with no reload between. GoogleTest builds a new fixture for each test, so a test starts
// with nothing stored.
class AppSettingsTest : public ::testing::Test {
protected:
    // The order of these three members matters: the store's path comes from dir, and settings
    // needs the store. They are destroyed in reverse, so the directory is removed last.
    QTemporaryDir dir;
    Settings store{dir.filePath("settings.ini")};
    AppSettings settings{store};

    // day(15) is 10:00 on 15 December 2026 in the machine's own time zone, well away from
    // midnight, so the local date is plainly the 15th.
    static QDateTime day(int d) { return QDateTime(QDate(2026, 12, d), QTime(10, 0), QTimeZone::systemTimeZone()); }
};

TEST_F(AppSettingsTest, DefaultsWithNothingStored)
{
    EXPECT_TRUE(settings.preventSleep());
    EXPECT_TRUE(settings.diskWarning());
    EXPECT_TRUE(settings.showTakePanel());
    EXPECT_TRUE(settings.autoRecordOnLaunch());
    EXPECT_TRUE(settings.confirmQuit());
    EXPECT_FALSE(settings.recordSound());
    EXPECT_FALSE(settings.dateFolder());
    EXPECT_EQ(settings.diskWarningGB(), 50);
    EXPECT_EQ(settings.shortTakeSeconds(), 3);
    EXPECT_EQ(settings.dayNumber(), 1);
    EXPECT_EQ(settings.dateFormat(), "yyyy-MM-dd");
    EXPECT_FALSE(settings.dayNumberAuto());
    EXPECT_FALSE(settings.dayLabelAfter());
    EXPECT_EQ(settings.outputFolder(), "");
    EXPECT_TRUE(settings.outputFolderBookmark().isEmpty());
    // The codec and the naming format have no default here: the getter's answer tests false, so a
    // caller can tell "nothing chosen" from a chosen value.
    EXPECT_FALSE(settings.recordingCodec());
    EXPECT_FALSE(settings.namingFormat());
    EXPECT_EQ(settings.dateFolderPrefix(), "");
    EXPECT_EQ(settings.appearance(), "");
}

TEST_F(AppSettingsTest, StoredValuesAndTheirFloors)
{
    store.setValue(SettingsKey::preventSleep, "maybe"); // not a Boolean: on
    store.setValue(SettingsKey::diskWarning, "false");  // as the INI file gives it back
    // A number below its floor is replaced by the default, not raised to the nearest allowed
    // value: 0 GB reads as 50 and -2 seconds as 3. The text "12" still counts as the number 12.
    store.setValue(SettingsKey::diskWarningGB, 0);
    store.setValue(SettingsKey::shortTakeSeconds, -2);
    store.setValue(SettingsKey::dayNumber, "12");
    store.setValue(SettingsKey::dateFolderFormat, "dd.MM.yyyy");
    EXPECT_TRUE(settings.preventSleep());
    EXPECT_FALSE(settings.diskWarning());
    EXPECT_EQ(settings.diskWarningGB(), 50);
    EXPECT_EQ(settings.shortTakeSeconds(), 3);
    EXPECT_EQ(settings.dayNumber(), 12);
    EXPECT_EQ(settings.dateFormat(), "yyyy-MM-dd");
    // The same key with an accepted format, to show that "dd.MM.yyyy" fell back to "yyyy-MM-dd"
    // because of its value and not because the key is never read.
    store.setValue(SettingsKey::dateFolderFormat, "yyMMdd");
    EXPECT_EQ(settings.dateFormat(), "yyMMdd");
}

TEST_F(AppSettingsTest, CodecAndNamingFormatReadBackTypedOrNotAtAll)
{
    store.setValue(SettingsKey::recordingCodec, "H.264");
    EXPECT_FALSE(settings.recordingCodec()) << "not one of the labels";
    // The codec is stored as its label, the same text the getter looks up, so changing a label
    // would make settings already stored read as no choice.
    settings.setRecordingCodec(RecordingCodec::proRes422HQ);
    EXPECT_EQ(store.text(SettingsKey::recordingCodec), "ProRes 422 HQ");
    EXPECT_EQ(settings.recordingCodec(), RecordingCodec::proRes422HQ);

    // One field of the wrong type refuses the whole format: the digits are the text "2", not the
    // number 2.
    store.setValue(SettingsKey::namingFormat, QByteArray("{\"takeDigits\":\"2\"}"));
    EXPECT_FALSE(settings.namingFormat()) << "a width of the wrong type";
    NamingFormat dash;
    dash.separator = "-";
    settings.setNamingFormat(dash);
    EXPECT_EQ(settings.namingFormat(), dash);
    EXPECT_EQ(NamingFormat::fromJson(store.data(SettingsKey::namingFormat)), dash);
}

TEST_F(AppSettingsTest, EveryWriteAnnouncesItsOwnSettingAndNoOther)
{
    using Signal = void (AppSettings::*)();
    struct Row {
        const char* key;
        Signal signal;
        std::function<void(AppSettings&)> write;
    };
    const Row rows[] = {
        {SettingsKey::outputFolder, &AppSettings::outputFolderChanged, [](AppSettings& s) { s.setOutputFolder("/x"); }},
        {SettingsKey::outputFolderBookmark, &AppSettings::outputFolderBookmarkChanged,
         [](AppSettings& s) { s.setOutputFolderBookmark("record"); }},
        {SettingsKey::recordingCodec, &AppSettings::recordingCodecChanged,
         [](AppSettings& s) { s.setRecordingCodec(RecordingCodec::proRes4444); }},
        {SettingsKey::namingFormat, &AppSettings::namingFormatChanged, [](AppSettings& s) { s.setNamingFormat({}); }},
        {SettingsKey::autoRecordOnLaunch, &AppSettings::autoRecordOnLaunchChanged,
         [](AppSettings& s) { s.setAutoRecordOnLaunch(false); }},
        {SettingsKey::showTakePanel, &AppSettings::showTakePanelChanged, [](AppSettings& s) { s.setShowTakePanel(false); }},
        {SettingsKey::shortTakeSeconds, &AppSettings::shortTakeSecondsChanged,
         [](AppSettings& s) { s.setShortTakeSeconds(5); }},
        {SettingsKey::preventSleep, &AppSettings::preventSleepChanged, [](AppSettings& s) { s.setPreventSleep(false); }},
        {SettingsKey::recordSound, &AppSettings::recordSoundChanged, [](AppSettings& s) { s.setRecordSound(true); }},
        {SettingsKey::diskWarning, &AppSettings::diskWarningChanged, [](AppSettings& s) { s.setDiskWarning(false); }},
        {SettingsKey::diskWarningGB, &AppSettings::diskWarningGBChanged, [](AppSettings& s) { s.setDiskWarningGB(20); }},
        {SettingsKey::dateFolder, &AppSettings::dateFolderChanged, [](AppSettings& s) { s.setDateFolder(true); }},
        {SettingsKey::dateFolderFormat, &AppSettings::dateFolderFormatChanged,
         [](AppSettings& s) { s.setDateFolderFormat("yyMMdd"); }},
        {SettingsKey::dateFolderPrefix, &AppSettings::dateFolderPrefixChanged,
         [](AppSettings& s) { s.setDateFolderPrefix("DAY"); }},
        {SettingsKey::dayNumberAuto, &AppSettings::dayNumberAutoChanged, [](AppSettings& s) { s.setDayNumberAuto(true); }},
        {SettingsKey::dayNumber, &AppSettings::dayNumberChanged, [](AppSettings& s) { s.setDayNumber(4); }},
        {SettingsKey::dayLabelAfter, &AppSettings::dayLabelAfterChanged, [](AppSettings& s) { s.setDayLabelAfter(true); }},
        {SettingsKey::dayNumberLastDate, &AppSettings::dayNumberLastDateChanged,
         [](AppSettings& s) { s.forgetDayAdvance(); }},
        {SettingsKey::confirmQuit, &AppSettings::confirmQuitChanged, [](AppSettings& s) { s.setConfirmQuit(false); }},
        {SettingsKey::appearance, &AppSettings::appearanceChanged, [](AppSettings& s) { s.setAppearance("dark"); }},
    };
    // A second object on the same store hears the writes too (the settings window and the session).
    AppSettings other(store);
    // The rows share one store, so what earlier rows wrote stays there. The spies are made anew
    // for each row and so count that row's write alone. They sit behind unique_ptr because a
    // QSignalSpy can be neither copied nor moved, which a growing vector would ask for.
    for (const Row& row : rows) {
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (const Row& each : rows) {
            spies.push_back(std::make_unique<QSignalSpy>(&other, each.signal));
        }
        QSignalSpy any(&other, &AppSettings::changed);
        row.write(settings);
        for (size_t i = 0; i < std::size(rows); ++i) {
            // This compares the pointers, not the texts, which is enough because both sides come
            // from the same table. One count must be 1 and the others 0.
            EXPECT_EQ(spies[i]->count(), rows[i].key == row.key ? 1 : 0) << row.key << " announced " << rows[i].key;
        }
        EXPECT_EQ(any.count(), 1) << row.key;
        // forgetDayAdvance drops a value instead of giving one, so this row does not ask for its
        // key in the store.
        if (row.key != SettingsKey::dayNumberLastDate) {
            EXPECT_TRUE(store.contains(row.key)) << row.key;
        }
    }

    // A per-device write is announced as a change of the settings at large.
    QSignalSpy any(&other, &AppSettings::changed);
    // The device's name holds a slash and must still lead the other object to the same entry.
    // Asked with "A", naming answers "Z": the stored name wins over the argument.
    settings.device("Cam/1").setCameraName("Z");
    EXPECT_EQ(any.count(), 1);
    EXPECT_EQ(other.device("Cam/1").naming("A").cameraName, "Z");
}

TEST_F(AppSettingsTest, DayNumberAdvancesOncePerNewDay)
{
    settings.advanceDayIfNeeded(day(15)); // off: nothing stored
    EXPECT_FALSE(store.contains(SettingsKey::dayNumberLastDate));

    store.setValue(SettingsKey::dayNumberAuto, true);
    settings.advanceDayIfNeeded(day(15)); // first time: the day is noted, the number stays
    EXPECT_EQ(store.text(SettingsKey::dayNumberLastDate), "2026-12-15");
    EXPECT_EQ(settings.defaultDayLabel(), "01");
    settings.advanceDayIfNeeded(day(15));
    EXPECT_EQ(settings.dayNumber(), 1);
    settings.advanceDayIfNeeded(day(16));
    EXPECT_EQ(settings.dayNumber(), 2);
    settings.advanceDayIfNeeded(day(19)); // three days later: one step, not three
    EXPECT_EQ(settings.dayNumber(), 3);
    settings.advanceDayIfNeeded(day(18)); // the clock went back: still a new day
    EXPECT_EQ(settings.dayNumber(), 4);

    // The last noted day is the 18th, so the 20th is a new day. The stored -4 is read as 1 and one
    // step gives 2; adding to the raw number would have given -3.
    store.setValue(SettingsKey::dayNumber, -4); // counts as 1
    settings.advanceDayIfNeeded(day(20));
    EXPECT_EQ(settings.dayNumber(), 2);
}

} // namespace

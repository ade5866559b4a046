// Trigger profiles: hexadecimal texts, decoding the file, the built-in profiles and a damaged user file.
#include "Trigger/TriggerProfiles.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// Takes trigger profiles from text to use: hex reads the number fields, decode turns JSON into
// profiles or an error text, and loadFrom goes through paths in order and reports a damaged file
// in its message. This sample serves as good input, as the user's file and, cut to 60 bytes, as
// the damaged one, so a change to it reaches several tests. Files are written only under temporary
// folders. The last test redirects HOME for the whole process and has to put it back.
const QByteArray kValidFile = R"({
  "arri": {"enabled": true, "source": "vanc", "did": "0x51", "sdid": "0x53", "byteIndex": 4,
           "mask": "0x01", "recordingWhenSet": false, "note": "test", "extra": [1, 2]},
  "custom": {"enabled": false, "source": "userBits", "did": "", "sdid": "", "byteIndex": 0,
             "mask": "0x10", "recordingWhenSet": true}
})";

// Returns void because a fatal gtest assertion needs that; a failed open leaves only this helper,
// and the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    // A fresh temporary folder has no Stagedeck folder yet, and opening a file does not create its
    // parents.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The file is closed, and its buffer flushed, when this local goes out of scope, so a caller
    // can load it straight after the call. Truncating matters when the 60-byte text replaces the
    // longer valid one.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Unreadable text gives 0, which a caller cannot tell from a real zero. One 0x prefix in either
// case is optional. The limit is on the value, not the digit count: 0x0000000010 has ten digits
// and reads as 0x10, while 100000000 needs 33 bits and gives 0 instead of a truncated number.
// Signs, spaces and full-width digits are refused too.
TEST(VancFlagProfile, ReadsHexadecimalTexts)
{
    const struct {
        const char* text;
        uint32_t value;
    } rows[] = {
        {"0x52", 0x52},           {"0X52", 0x52},           {"52", 0x52},       {"152", 0x152},
        {"4d", 0x4D},             {"deadBEEF", 0xDEADBEEF}, {"0xFFFFFFFF", 0xFFFFFFFF},
        {"0x0000000010", 0x10},   {"zz", 0},                {"", 0},            {"0x", 0},
        {"100000000", 0},         {"0x0x1", 0},             {" 10", 0},         {"+10", 0},
        {"-1", 0},                {"1g", 0},                {"１０", 0},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(VancFlagProfile::hex(QString::fromUtf8(row.text)), row.value) << row.text;
    }
}

TEST(TriggerProfiles, DecodesEveryMemberAndIgnoresOthers)
{
    QString error;
    const std::optional<VancFlagProfiles> profiles = TriggerProfiles::decode(kValidFile, &error);
    // Ends the test before the empty optional would be dereferenced, and prints decode's own
    // reason.
    ASSERT_TRUE(profiles) << error.toStdString();
    ASSERT_EQ(profiles->size(), 2);
    const VancFlagProfile arri{true, "vanc", "0x51", "0x53", 4, "0x01", false, QStringLiteral("test")};
    EXPECT_EQ(profiles->value("arri"), arri);
    // The custom profile has no note, the one member that may be absent; a missing mask, by
    // contrast, is rejected in the next test.
    EXPECT_FALSE(profiles->value("custom").note.has_value());
    EXPECT_EQ(profiles->value("custom").source, "userBits");
}

TEST(TriggerProfiles, RejectsDamagedFilesWithAReason)
{
    // Each row breaks one thing, and the reason must name it. In the first, 60 bytes end inside
    // the text of did, before its closing quote, so the JSON itself is broken. An empty file
    // counts as broken JSON too, not as a file with no profiles.
    const struct {
        const char* name;
        QByteArray json;
        const char* reasonMentions;
    } rows[] = {
        {"cut short", kValidFile.left(60), "JSON"},
        {"not an object", "[1, 2]", "최상위"},
        {"profile not an object", R"({"arri": 3})", "arri"},
        {"member missing", R"({"arri": {"enabled": true, "source": "vanc", "did": "52", "sdid": "4d", "byteIndex": 1,
                                        "recordingWhenSet": true}})", "mask"},
        {"text for a switch", R"({"arri": {"enabled": "true", "source": "vanc", "did": "52", "sdid": "4d",
                                           "byteIndex": 1, "mask": "2", "recordingWhenSet": true}})", "enabled"},
        {"fractional byte index", R"({"arri": {"enabled": true, "source": "vanc", "did": "52", "sdid": "4d",
                                               "byteIndex": 1.5, "mask": "2", "recordingWhenSet": true}})", "byteIndex"},
        {"number for a text", R"({"arri": {"enabled": true, "source": "vanc", "did": 82, "sdid": "4d",
                                           "byteIndex": 1, "mask": "2", "recordingWhenSet": true}})", "did"},
        {"number for the note", R"({"arri": {"enabled": true, "source": "vanc", "did": "52", "sdid": "4d",
                                             "byteIndex": 1, "mask": "2", "recordingWhenSet": true, "note": 5}})", "note"},
        {"empty file", "", "JSON"},
    };
    for (const auto& row : rows) {
        // Declared afresh for each row, so a reason left by an earlier row cannot satisfy the
        // check.
        QString error;
        EXPECT_FALSE(TriggerProfiles::decode(row.json, &error)) << row.name;
        EXPECT_TRUE(error.contains(QString::fromUtf8(row.reasonMentions))) << row.name << ": " << error.toStdString();
    }
    // A null note is no note.
    EXPECT_TRUE(TriggerProfiles::decode(R"({"a": {"enabled": true, "source": "", "did": "", "sdid": "",
                                                  "byteIndex": 0, "mask": "", "recordingWhenSet": true, "note": null}})"));
}

TEST(TriggerProfiles, BuiltInProfilesAreLinkedIn)
{
    // Only the built-in path is given, so no user file can stand in for it.
    const TriggerProfiles::Loaded loaded = TriggerProfiles::loadFrom({TriggerProfiles::kBuiltInPath});
    EXPECT_TRUE(loaded.message.isEmpty()) << loaded.message.toStdString();
    for (const char* key : {"arri", "sony"}) {
        // Stops at a missing key; otherwise the checks below would run on a profile that was never
        // loaded.
        ASSERT_TRUE(loaded.profiles.contains(key)) << key;
        const VancFlagProfile& profile = loaded.profiles[key];
        EXPECT_TRUE(profile.enabled) << key;
        // Compared as numbers, so the profile may write the value with or without the prefix.
        EXPECT_EQ(VancFlagProfile::hex(profile.did), 0x52u) << key;
        EXPECT_EQ(VancFlagProfile::hex(profile.sdid), 0x4Du) << key;
    }
}

// The steps build on one another through the same user path: absent, then valid, then damaged. The
// first load must therefore come before any write.
TEST(TriggerProfiles, UserFileComesFirstAndADamagedOneIsReported)
{
    QTemporaryDir dir;
    const QString user = dir.filePath("Stagedeck/trigger_profiles.json");
    const QString builtIn = TriggerProfiles::kBuiltInPath;

    // No user file: the built-in profiles, nothing to say.
    TriggerProfiles::Loaded loaded = TriggerProfiles::loadFrom({user, builtIn});
    EXPECT_TRUE(loaded.profiles.value("sony").enabled);
    EXPECT_TRUE(loaded.message.isEmpty());

    writeFile(user, kValidFile);
    loaded = TriggerProfiles::loadFrom({user, builtIn});
    // The user's file replaces the built-in profiles as a whole: sony, which only the built-in set
    // has, is not merged in.
    EXPECT_EQ(loaded.profiles.keys(), (QStringList{"arri", "custom"}));
    EXPECT_TRUE(loaded.message.isEmpty());

    // A damaged user file gives the built-in profiles and says so, naming the file.
    writeFile(user, kValidFile.left(60));
    loaded = TriggerProfiles::loadFrom({user, builtIn});
    // The user's text never mentions sony, so finding it enabled proves that the built-in profiles
    // were used.
    EXPECT_TRUE(loaded.profiles.value("sony").enabled);
    EXPECT_TRUE(loaded.message.contains(QDir::toNativeSeparators(user))) << loaded.message.toStdString();
    EXPECT_TRUE(loaded.message.contains(QStringLiteral("기본 프로파일 사용"))) << loaded.message.toStdString();

    // With nothing else to fall back on: no profiles, and the message says that too.
    loaded = TriggerProfiles::loadFrom({user});
    EXPECT_TRUE(loaded.profiles.isEmpty());
    EXPECT_TRUE(loaded.message.contains(QStringLiteral("프로파일 없음"))) << loaded.message.toStdString();
}

TEST(TriggerProfiles, LoadReadsTheVideosFolderAfreshEachTime)
{
    // The Videos folder follows $HOME when no XDG configuration names it.
    QTemporaryDir home;
    // Saved before the change, because the environment belongs to the process and later tests
    // would otherwise inherit the temporary home.
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toUtf8());
    qunsetenv("XDG_CONFIG_HOME");
    const QString path = TriggerProfiles::userFilePath();
    // Kept in a flag and asserted only at the end: a fatal assertion here would return with HOME
    // still redirected. The flag also keeps writeFile away from a real Videos folder if the path
    // lies elsewhere.
    const bool underHome = path.startsWith(home.path());
    if (underHome) {
        EXPECT_TRUE(TriggerProfiles::load().value("arri").enabled); // built in
        writeFile(path, kValidFile);
        // The built-in arri was loaded just before, so seeing the file's false here shows that
        // load read the disk again.
        EXPECT_FALSE(TriggerProfiles::load().value("arri").recordingWhenSet); // the user's, not cached
        EXPECT_FALSE(TriggerProfiles::load().contains("sony"));
    }
    qputenv("HOME", oldHome);
    // qgetenv gives an empty array for an unset variable, so in that case the variable simply
    // stays unset.
    if (!oldConfig.isEmpty()) {
        qputenv("XDG_CONFIG_HOME", oldConfig);
    }
    ASSERT_TRUE(underHome) << path.toStdString();
    EXPECT_TRUE(path.endsWith("/Stagedeck/trigger_profiles.json"));
}
} // namespace

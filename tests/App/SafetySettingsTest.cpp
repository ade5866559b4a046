// Day labels and dated-folder names.
#include "App/SafetySettings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTimeZone>

namespace {

QDateTime day(int d) { return QDateTime(QDate(2026, 12, d), QTime(10, 0), QTimeZone::systemTimeZone()); }

TEST(SafetySettingsTest, DayLabels)
{
    struct Row {
        QString prefix;
        bool automatic;
        int number;
        QString expected;
    };
    const Row rows[] = {
        {"DAY", true, 3, "DAY03"},          {" A/B: ", false, 9, "AB"},  {"", true, 7, "07"},
        {"DAY", true, 100, "DAY100"},       {"/ : \t", false, 1, ""},
        // A line break is not trimmed away, but it cannot stand in a folder name.
        {"\nX", false, 1, "_X"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(SafetySettings::dayLabel(row.prefix, row.automatic, row.number), row.expected) << row.prefix.toStdString();
    }
}

TEST(SafetySettingsTest, DatedFolderNames)
{
    struct Row {
        const char* format;
        const char* label;
        bool after;
        const char* expected;
    };
    const Row rows[] = {
        {"yyyy-MM-dd", "DAY03", false, "DAY03_2026-12-15"},
        {"yyMMdd", "DAY03", true, "261215_DAY03"},
        {"yyyy-MM-dd", "", true, "2026-12-15"},
        {"yyyyMMdd", "DAY05", true, "20261215_DAY05"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(SafetySettings::dateFolderName(row.format, row.label, row.after, day(15)), row.expected);
    }
}

TEST(SafetySettingsTest, DatedFolderNamesAreFileSafeAndKeepTheDayNumberAndTheDate)
{
    // A prefix is typed by hand: a leading dot would hide the folder, a line break would stay in its
    // name, and 300 characters would make every recording fail. The day number and the date survive.
    struct Row {
        const char* why;
        QString prefix;
        QString startsWith; // of the label, day number off
    };
    const Row rows[] = {
        {"leading dot", ".DAY", "_DAY"},
        {"line break and tab inside", "DAY\n\t1", "DAY__1"},
        {"300 ASCII", QString(300, 'D'), "DDDD"},
        {"300 Hangul", QString(300, QChar(0xB0A0)), QString(4, QChar(0xB0A0))},
        {"emoji", QString::fromUtf8("\xF0\x9F\x8E\xAC").repeated(300), QString::fromUtf8("\xF0\x9F\x8E\xAC")},
    };
    for (const Row& row : rows) {
        const QString label = SafetySettings::dayLabel(row.prefix, false, 1);
        EXPECT_TRUE(label.startsWith(row.startsWith)) << row.why;
        for (const bool after : {false, true}) {
            for (const bool automatic : {false, true}) {
                const QString name = SafetySettings::dateFolderName(
                    "yyyy-MM-dd", SafetySettings::dayLabel(row.prefix, automatic, 7), after, day(15));
                EXPECT_LE(name.toUtf8().size(), 255) << row.why;
                EXPECT_FALSE(name.startsWith('.')) << row.why;
                EXPECT_FALSE(name.contains('\n') || name.contains('\t') || name.contains('/')) << row.why;
                EXPECT_TRUE(after ? name.startsWith("2026-12-15_") : name.endsWith("_2026-12-15")) << row.why;
                if (automatic) {
                    EXPECT_TRUE(after ? name.endsWith("07") : name.endsWith("07_2026-12-15")) << row.why;
                }
                EXPECT_FALSE(name.back().isHighSurrogate()) << row.why;
                QTemporaryDir parent;
                EXPECT_TRUE(QDir(parent.path()).mkdir(name)) << row.why; // the file system takes it
            }
        }
    }
    // A label from elsewhere is held to the same rules, and the date is never cut.
    EXPECT_EQ(SafetySettings::dateFolderName("yyyy-MM-dd", ".x\ny", false, day(15)), "_x_y_2026-12-15");
    const QString longLabel = SafetySettings::dateFolderName("yyyy-MM-dd", QString(400, 'L'), false, day(15));
    EXPECT_EQ(longLabel.toUtf8().size(), 255);
    EXPECT_TRUE(longLabel.endsWith("L_2026-12-15"));
}

} // namespace

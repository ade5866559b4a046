// Qt's own texts in Korean, and where the folder chooser opens.
#include "Main/TakekeeperApplication.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Exercises two static helpers of TakekeeperApplication, one for language and one for paths. The
// translation test installs the catalogue first, since the lookups after it go through the
// application object that received it. The chooser test builds a small real folder tree and
// compares results as cleaned paths.
TEST(QtTexts, StandardButtonsAndTheFileDialogSpeakKorean)
{
    ASSERT_TRUE(TakekeeperApplication::installQtTranslations(*QCoreApplication::instance()))
        << "qtbase_ko missing: scripts/setup installs qt6-translations-l10n";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "취소");
    // translate() hands back the source text when it finds no translation, so a differing result
    // proves one exists without fixing its wording.
    for (const char* text : {"Look in:", "Files of type:", "Directory:"}) {
        const QString translated = QCoreApplication::translate("QFileDialog", text);
        EXPECT_NE(translated, QString::fromLatin1(text)) << text;
    }
}

TEST(FolderChooser, OpensAtTheFolderOrTheNearestFolderAboveItThatExists)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("Takes/Day 1")));
    const QString takes = QDir::cleanPath(dir.filePath("Takes"));
    struct Case {
        QString folder;
        QString opensAt;
    };
    // Takes/Gone/Deeper/ loses two missing levels and ends at Takes; an empty folder stays empty
    // rather than becoming the root.
    const Case cases[] = {
        {dir.filePath("Takes/Day 1"), QDir::cleanPath(dir.filePath("Takes/Day 1"))},
        {dir.filePath("Takes/Gone"), takes},
        {dir.filePath("Takes/Gone/Deeper/"), takes},
        {dir.filePath("Takes/../Takes/Gone"), takes},
        {QStringLiteral("/no such disk/Takes"), QStringLiteral("/")},
        {QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TakekeeperApplication::chooserFolder(c.folder), c.opensAt) << c.folder.toStdString();
}

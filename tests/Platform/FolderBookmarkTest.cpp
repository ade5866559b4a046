// Folder records: the same folder resolves; a moved, replaced or missing folder does not.
#include "Platform/FolderBookmark.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

TEST(FolderBookmarkTest, ResolvesTheSameFolderAndNoticesWhenItMoved)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("Takes");
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto record = FolderBookmark::create(folder);
    ASSERT_TRUE(record);

    const auto resolved = FolderBookmark::resolve(*record);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->path, QDir(folder).absolutePath());
    EXPECT_FALSE(resolved->stale);

    // Moved away: nothing at the path.
    ASSERT_TRUE(QDir().rename(folder, dir.filePath("Moved")));
    EXPECT_FALSE(FolderBookmark::resolve(*record));
    // Another folder made at the old path is not the chosen one.
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_FALSE(FolderBookmark::resolve(*record));
}

TEST(FolderBookmarkTest, TellsAnUnmountedDiskFromAMovedFolder)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("Takes");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray record = *FolderBookmark::create(folder);
    EXPECT_FALSE(FolderBookmark::unmountedFolder(record)); // there, on its own disk
    ASSERT_TRUE(QDir().rename(folder, dir.filePath("Moved")));
    EXPECT_FALSE(FolderBookmark::unmountedFolder(record)); // gone, but its disk is mounted

    // Chosen on a card mounted at Card/ (and at Card/ itself), read while the card is out: what is left
    // of the path lies on another volume than the one recorded.
    const QString mountPoint = dir.filePath("Card");
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    for (const QString& chosen : {mountPoint + "/Day 1/Takes", mountPoint}) {
        QJsonObject onCard = QJsonDocument::fromJson(record).object();
        onCard["path"] = chosen;
        onCard["volumeRoot"] = mountPoint;
        const QByteArray cardRecord = QJsonDocument(onCard).toJson(QJsonDocument::Compact);
        EXPECT_EQ(FolderBookmark::unmountedFolder(cardRecord), chosen);
        EXPECT_FALSE(FolderBookmark::resolve(cardRecord));
    }
    EXPECT_FALSE(FolderBookmark::unmountedFolder("not a record"));
    EXPECT_FALSE(FolderBookmark::unmountedFolder(R"({"path":"relative","volumeRoot":"/x"})"));
}

TEST(FolderBookmarkTest, NoRecordOfAMissingFolderAndNoFolderFromGarbage)
{
    QTemporaryDir dir;
    EXPECT_FALSE(FolderBookmark::create(dir.filePath("absent")));
    EXPECT_FALSE(FolderBookmark::resolve("not a record"));
    EXPECT_FALSE(FolderBookmark::resolve(R"({"path":"relative/path","inode":"1"})"));
    EXPECT_FALSE(FolderBookmark::resolve({}));
}

} // namespace

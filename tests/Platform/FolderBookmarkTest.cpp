// Folder records: the same folder resolves; a moved, replaced or missing folder does not.
#include "Platform/FolderBookmark.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStorageInfo>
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

TEST(FolderBookmarkTest, APathUnderAMountPointWithNothingMountedIsOnADiskThatIsAway)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fstab = dir.filePath("fstab");
    QFile file(fstab);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("proc /proc proc defaults 0 0\n/dev/sdb1 " + QFile::encodeName(dir.filePath("disk")) + " ext4 noauto 0 2\n"
               "#/dev/sdc1 " + QFile::encodeName(dir.filePath("old")) + " ext4 noauto 0 2\n");
    file.close();
    QDir().mkpath(dir.filePath("disk"));
    QDir().mkpath(dir.filePath("old"));
    const QString unique = QFileInfo(dir.path()).fileName();
    struct Case {
        QString folder;
        bool away;
    };
    QList<Case> cases = {
        {dir.filePath("disk/Takes/day"), true},  // below a listed mount point: its disk is away
        {dir.filePath("disk"), true},            // the mount point itself
        {dir.filePath("old/Takes"), false},      // a line taken out is no mount point
        {dir.filePath("Takes"), false},          // on the disk of the folder around it
        {QStringLiteral("/proc/self"), false},   // listed, and mounted
        {QStringLiteral("relative/Takes"), false},
    };
    // Where removable disks are mounted, when the machine has nothing mounted there itself.
    if (QStorageInfo(QStringLiteral("/")).rootPath() == QStorageInfo(QStringLiteral("/mnt")).rootPath()) {
        cases.append({QStringLiteral("/mnt/") + unique + QStringLiteral("/Takes"), true});
        cases.append({QStringLiteral("/mnt"), false});
    }
    for (const Case& c : cases) {
        EXPECT_EQ(FolderBookmark::absentMountPoint(c.folder, fstab).has_value(), c.away) << c.folder.toStdString();
    }
    EXPECT_EQ(FolderBookmark::absentMountPoint(dir.filePath("disk/Takes"), fstab), dir.filePath("disk"));
}

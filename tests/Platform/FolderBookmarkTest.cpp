// Folder records: the same folder resolves; a moved, replaced or missing folder does not.
#include "Platform/FolderBookmark.h"

#include <gtest/gtest.h>

#include <QDir>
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

TEST(FolderBookmarkTest, NoRecordOfAMissingFolderAndNoFolderFromGarbage)
{
    QTemporaryDir dir;
    EXPECT_FALSE(FolderBookmark::create(dir.filePath("absent")));
    EXPECT_FALSE(FolderBookmark::resolve("not a record"));
    EXPECT_FALSE(FolderBookmark::resolve(R"({"path":"relative/path","inode":"1"})"));
    EXPECT_FALSE(FolderBookmark::resolve({}));
}

} // namespace

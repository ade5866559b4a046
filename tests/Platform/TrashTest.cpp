// The Trash of the test's own home: a file goes in and comes back out, and never lands anywhere else.
#include "Platform/Trash.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

class TrashTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(workingFolder.isValid());
        m_oldHome = qgetenv("HOME");
        m_oldDataHome = qgetenv("XDG_DATA_HOME");
        m_oldWorkingFolder = QDir::currentPath();
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8()); // not made yet, as in a new account
        QDir::setCurrent(workingFolder.path());
    }
    void TearDown() override
    {
        QDir::setCurrent(m_oldWorkingFolder);
        qputenv("HOME", m_oldHome);
        if (m_oldDataHome.isNull()) {
            qunsetenv("XDG_DATA_HOME");
        } else {
            qputenv("XDG_DATA_HOME", m_oldDataHome);
        }
    }
    QString touch(const QString& name)
    {
        QFile file(home.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("take");
        return file.fileName();
    }

    QTemporaryDir home;
    QTemporaryDir workingFolder;

private:
    QByteArray m_oldHome, m_oldDataHome;
    QString m_oldWorkingFolder;
};

TEST_F(TrashTest, AFileGoesIntoTheHomeTrashEvenBeforeItsDataFolderExists)
{
    const QString take = touch("S001_C001_T01_A.mov");
    const std::optional<QString> trashed = moveFileToTrash(take);
    ASSERT_TRUE(trashed);
    EXPECT_EQ(*trashed, home.filePath("data/Trash/files/S001_C001_T01_A.mov"));
    EXPECT_FALSE(QFile::exists(take));
    EXPECT_TRUE(QFile::exists(home.filePath("data/Trash/info/S001_C001_T01_A.mov.trashinfo")));
    // Never into the working folder.
    EXPECT_TRUE(QDir(workingFolder.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));

    EXPECT_TRUE(restoreFileFromTrash(*trashed, take));
    EXPECT_TRUE(QFile::exists(take));
    EXPECT_FALSE(QFile::exists(*trashed));
    EXPECT_FALSE(QFile::exists(home.filePath("data/Trash/info/S001_C001_T01_A.mov.trashinfo")));
}

TEST_F(TrashTest, NothingComesBackOverAFileThatTookItsPlace)
{
    const QString take = touch("S001_C001_T02_A.mov");
    const std::optional<QString> trashed = moveFileToTrash(take);
    ASSERT_TRUE(trashed);
    touch("S001_C001_T02_A.mov");
    EXPECT_FALSE(restoreFileFromTrash(*trashed, take));
    EXPECT_TRUE(QFile::exists(*trashed));
    EXPECT_FALSE(moveFileToTrash(home.filePath("missing.mov")));
}

} // namespace

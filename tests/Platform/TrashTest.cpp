// The Trash of the test's own home: a file goes in and comes back out, and never lands anywhere else.
#include "Platform/Trash.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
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

TEST_F(TrashTest, TheRecordHoldsTheEscapedPathAndTheTakeComesBackFromIt)
{
    ASSERT_TRUE(QDir(home.path()).mkpath("촬영 폴더 #1%"));
    const QString take = touch("촬영 폴더 #1%/S001 #2%41_A.mov");
    const std::optional<QString> trashed = moveFileToTrash(take);
    ASSERT_TRUE(trashed);
    QFile info(home.filePath("data/Trash/info/S001 #2%41_A.mov.trashinfo"));
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = info.readAll().split('\n');
    EXPECT_EQ(lines.value(0), "[Trash Info]");
    QByteArray path;
    for (const QByteArray& line : lines) {
        if (line.startsWith("Path=")) {
            path = line.mid(5);
        }
    }
    // Only characters a URI keeps as they are, and every "%" the start of an escape.
    EXPECT_TRUE(QRegularExpression("^(/|[A-Za-z0-9._~!$&'()*+,;=:@-]|%[0-9A-F]{2})+$").match(QString::fromLatin1(path)).hasMatch())
        << path.toStdString();
    // A file manager restores the take where it was, from the record alone.
    const QString restoreTo = QString::fromUtf8(QByteArray::fromPercentEncoding(path));
    EXPECT_EQ(restoreTo.toStdString(), take.toStdString());
    EXPECT_TRUE(QFile::rename(*trashed, restoreTo));
    EXPECT_TRUE(QFile::exists(take));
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

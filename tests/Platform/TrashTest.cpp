// The Trash of the test's own home and of small volumes of its own: a file goes in with its record and
// comes back out, never lands anywhere else, and a Trash that cannot take it leaves it as it was at once.
#include "Platform/Trash.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <sys/mount.h>
#include <unistd.h>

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
    // The lines of a Trash record.
    static QList<QByteArray> recordOf(const QString& infoPath)
    {
        QFile info(infoPath);
        EXPECT_TRUE(info.open(QIODevice::ReadOnly)) << infoPath.toStdString();
        return info.readAll().split('\n');
    }
    // The original path a record names.
    static QString pathIn(const QList<QByteArray>& record)
    {
        const QByteArray line = record.value(1);
        EXPECT_TRUE(line.startsWith("Path=")) << line.toStdString();
        return QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(5)));
    }
    // Every file under folder, by its path below it, in order.
    static std::vector<std::string> filesUnder(const QString& folder)
    {
        std::vector<std::string> files;
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            files.push_back(it.next().mid(folder.size() + 1).toStdString());
        }
        std::sort(files.begin(), files.end());
        return files;
    }
    // The move on a thread of its own, waited for a generous while: a move that never ends fails the test
    // instead of hanging it. Finished: whether it returned.
    struct Move {
        bool finished = false;
        std::optional<QString> trashed;
    };
    static Move moveWithin(const QString& path)
    {
        auto result = std::make_shared<std::promise<std::optional<QString>>>();
        std::future<std::optional<QString>> done = result->get_future();
        std::thread([result, path] { result->set_value(moveFileToTrash(path)); }).detach();
        if (done.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            return {};
        }
        return {true, done.get()};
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

TEST_F(TrashTest, TheRecordIsMadeBesideTheFileWithItsPathAndTheTimeOfDeletion)
{
    const QString take = touch("S001_C001_T03_A.mov");
    const Move move = moveWithin(take);
    ASSERT_TRUE(move.finished);
    ASSERT_TRUE(move.trashed);
    EXPECT_EQ(*move.trashed, home.filePath("data/Trash/files/S001_C001_T03_A.mov"));
    QFile trashed(*move.trashed);
    ASSERT_TRUE(trashed.open(QIODevice::ReadOnly));
    EXPECT_EQ(trashed.readAll(), "take");
    const QList<QByteArray> record = recordOf(home.filePath("data/Trash/info/S001_C001_T03_A.mov.trashinfo"));
    ASSERT_GE(record.size(), 3);
    EXPECT_EQ(record[0], "[Trash Info]");
    EXPECT_EQ(pathIn(record), take);
    EXPECT_TRUE(QRegularExpression(R"(^DeletionDate=\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\z)").match(QString::fromLatin1(record[2])).hasMatch())
        << record[2].toStdString();
    EXPECT_EQ(filesUnder(home.filePath("data/Trash")),
              (std::vector<std::string>{"files/S001_C001_T03_A.mov", "info/S001_C001_T03_A.mov.trashinfo"}));
}

TEST_F(TrashTest, ANameTakenInTheTrashGivesTheNextFreeNameAndAFullRangeOfNamesFails)
{
    const QString first = touch("S001_C001_T04_A.mov");
    ASSERT_TRUE(moveFileToTrash(first));
    // A file left in the Trash without its record holds its name too.
    QFile orphan(home.filePath("data/Trash/files/S001_C001_T04_A 2.mov"));
    ASSERT_TRUE(orphan.open(QIODevice::WriteOnly));
    orphan.close();

    const QString second = touch("S001_C001_T04_A.mov");
    const Move move = moveWithin(second);
    ASSERT_TRUE(move.finished);
    ASSERT_TRUE(move.trashed);
    EXPECT_EQ(*move.trashed, home.filePath("data/Trash/files/S001_C001_T04_A 3.mov"));
    EXPECT_EQ(pathIn(recordOf(home.filePath("data/Trash/info/S001_C001_T04_A 3.mov.trashinfo"))), second);
    // The record tried for the orphan's name is gone again; the first file's record is untouched.
    EXPECT_EQ(filesUnder(home.filePath("data/Trash/info")),
              (std::vector<std::string>{"S001_C001_T04_A 3.mov.trashinfo", "S001_C001_T04_A.mov.trashinfo"}));
    EXPECT_EQ(pathIn(recordOf(home.filePath("data/Trash/info/S001_C001_T04_A.mov.trashinfo"))), first);

    // Every name the move may try is taken: it gives up, and the file stays.
    for (int attempt = 4; attempt <= kMaxTrashNameAttempts; ++attempt) {
        QFile record(home.filePath(QStringLiteral("data/Trash/info/S001_C001_T04_A %1.mov.trashinfo").arg(attempt)));
        ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    }
    const QString third = touch("S001_C001_T04_A.mov");
    const std::vector<std::string> before = filesUnder(home.filePath("data/Trash"));
    const Move refused = moveWithin(third);
    ASSERT_TRUE(refused.finished);
    EXPECT_FALSE(refused.trashed);
    EXPECT_TRUE(QFile::exists(third));
    EXPECT_EQ(filesUnder(home.filePath("data/Trash")), before);
}

// A Trash whose parts are files where folders belong: no root's right to write helps there.
TEST_F(TrashTest, ATrashThatCannotTakeTheFileLeavesItWhereItWas)
{
    for (const char* broken : {"info", "files", ""}) {
        SCOPED_TRACE(broken);
        QDir(home.filePath("data")).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(home.filePath("data/Trash")));
        QString blocker = home.filePath("data/Trash");
        if (*broken) {
            blocker += QStringLiteral("/") + broken;
        } else {
            ASSERT_TRUE(QDir(blocker).removeRecursively());
        }
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        const QString take = touch("S001_C001_T05_A.mov");

        const Move move = moveWithin(take);
        ASSERT_TRUE(move.finished) << "the move never ended";
        EXPECT_FALSE(move.trashed);
        const std::string blocked = std::string("data/Trash") + (*broken ? "/" : "") + broken;
        EXPECT_EQ(filesUnder(home.path()), (std::vector<std::string>{"S001_C001_T05_A.mov", blocked}));
    }
}

// A small volume of the test's own (a tmpfs, mounted as root, as the tests run), unmounted at the end.
class TrashVolumeTest : public TrashTest {
protected:
    void TearDown() override
    {
        if (m_mounted) {
            ::umount2(QFile::encodeName(volume()).constData(), MNT_DETACH);
        }
        TrashTest::TearDown();
    }
    void mountVolume(const char* options)
    {
        ASSERT_TRUE(QDir().mkpath(volume()));
        ASSERT_EQ(::mount("tmpfs", QFile::encodeName(volume()).constData(), "tmpfs", 0, options), 0)
            << "mounting a tmpfs needs root: " << std::strerror(errno);
        m_mounted = true;
    }
    QString volume() const { return home.filePath("volume"); }
    QString make(const QString& path, const QByteArray& content = "take")
    {
        QFile file(QDir(volume()).filePath(path));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        EXPECT_EQ(file.write(content), content.size());
        return file.fileName();
    }

private:
    bool m_mounted = false;
};

TEST_F(TrashVolumeTest, AFullVolumeOrOneWithoutAFreeInodeFailsAtOnceAndLeavesTheFileAsItWas)
{
    struct Row {
        const char* name;
        const char* options;
        bool fillInodes; // else fill the space
    };
    for (const Row& row : {Row{"no inode left", "size=4m,nr_inodes=64", true},
                           Row{"no room left", "size=64k,nr_inodes=1000", false}}) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(mountVolume(row.options));
        // The home, its Trash and the takes all on the volume, as on a recording disk that holds the home.
        qputenv("XDG_DATA_HOME", QFile::encodeName(QDir(volume()).filePath("data")));
        ASSERT_TRUE(QDir().mkpath(QDir(volume()).filePath("data/Trash/files")));
        ASSERT_TRUE(QDir().mkpath(QDir(volume()).filePath("data/Trash/info")));
        ASSERT_TRUE(QDir().mkpath(QDir(volume()).filePath("Takes")));
        const QString take = make("Takes/S012_C003_T05_A.mov");
        if (row.fillInodes) {
            for (int i = 0;; ++i) {
                QFile filler(QDir(volume()).filePath(QStringLiteral("filler%1").arg(i)));
                if (!filler.open(QIODevice::WriteOnly)) {
                    break;
                }
            }
        } else {
            QFile filler(QDir(volume()).filePath("filler"));
            ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'x');
            while (filler.write(block) == block.size() && filler.flush()) {
            }
        }
        const std::vector<std::string> before = filesUnder(volume());

        const Move move = moveWithin(take);
        ASSERT_TRUE(move.finished) << "the move never ended";
        EXPECT_FALSE(move.trashed);
        // Not moved, not renamed, not cut: the volume holds what it held.
        EXPECT_EQ(filesUnder(volume()), before);
        QFile kept(take);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), "take");

        ASSERT_EQ(::umount2(QFile::encodeName(volume()).constData(), MNT_DETACH), 0);
        ASSERT_TRUE(QDir(volume()).removeRecursively());
    }
}

// A file on a volume other than the home's goes to that volume's own Trash, never across.
TEST_F(TrashVolumeTest, AFileOnAnotherVolumeGoesToThatVolumesTrash)
{
    ASSERT_NO_FATAL_FAILURE(mountVolume("size=1m"));
    const QString uid = QString::number(::getuid());
    struct Row {
        const char* name;
        bool sharedTrash; // "$top/.Trash", open to all
        bool sticky;
        QString trash; // the Trash the file lands in, below the volume
    };
    for (const Row& row : {Row{"no shared Trash", false, false, ".Trash-" + uid},
                           Row{"a sticky shared Trash", true, true, ".Trash/" + uid},
                           Row{"a shared Trash that is not sticky", true, false, ".Trash-" + uid}}) {
        SCOPED_TRACE(row.name);
        QDir(QDir(volume()).filePath(".Trash")).removeRecursively();
        QDir(QDir(volume()).filePath(".Trash-" + uid)).removeRecursively();
        if (row.sharedTrash) {
            const QByteArray shared = QFile::encodeName(QDir(volume()).filePath(".Trash"));
            ASSERT_EQ(::mkdir(shared.constData(), 0777), 0);
            ASSERT_EQ(::chmod(shared.constData(), row.sticky ? 01777 : 0777), 0);
        }
        ASSERT_TRUE(QDir().mkpath(QDir(volume()).filePath("Takes")));
        const QString take = make("Takes/S012_C003_T06_A.mov");

        const Move move = moveWithin(take);
        ASSERT_TRUE(move.finished);
        ASSERT_TRUE(move.trashed);
        EXPECT_EQ(*move.trashed, QDir(volume()).filePath(row.trash + "/files/S012_C003_T06_A.mov"));
        EXPECT_EQ(pathIn(recordOf(QDir(volume()).filePath(row.trash + "/info/S012_C003_T06_A.mov.trashinfo"))), take);
        EXPECT_FALSE(QFile::exists(take));
        EXPECT_FALSE(QDir(home.filePath("data/Trash/files")).exists()); // nothing in the home's Trash
        EXPECT_TRUE(restoreFileFromTrash(*move.trashed, take));
    }
}

} // namespace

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

#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What a child process entered into a build root answers.
enum BuildRootAnswer { kAway = 0, kMounted = 1, kWrongPoint = 2, kNoRoot = 77 };

// Writes text to a file of /proc in the child; false when it cannot.
bool writeProcFile(const char* path, const char* text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const ssize_t length = ssize_t(std::strlen(text));
    const bool written = ::write(fd, text, size_t(length)) == length;
    ::close(fd);
    return written;
}

// In a forked child: a mount namespace of its own (and a user namespace when not root), the system's
// /proc bound into root, then chroot into root, whose "/" is no mount point, as distribution builds run
// tests. Asks where folder's disk is and exits with the answer.
[[noreturn]] void answerInBuildRoot(const QByteArray& root, const QString& folder, const QString& fstab,
                                    const QString& expectedPoint)
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            ::_exit(kNoRoot);
        }
        writeProcFile("/proc/self/setgroups", "deny");
        const QByteArray uidMap = "0 " + QByteArray::number(uid) + " 1";
        const QByteArray gidMap = "0 " + QByteArray::number(gid) + " 1";
        if (!writeProcFile("/proc/self/uid_map", uidMap.constData()) ||
            !writeProcFile("/proc/self/gid_map", gidMap.constData())) {
            ::_exit(kNoRoot);
        }
    } else if (::unshare(CLONE_NEWNS) != 0) {
        ::_exit(kNoRoot);
    }
    // Nothing bound here travels back to the machine's namespace. Where "/" is no mount point (the suite
    // run in a build root itself) this fails, and the bind is taken away again before the child ends.
    ::mount(nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr);
    if (::mount("/proc", (root + "/proc").constData(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
        ::_exit(kNoRoot);
    }
    if (::chroot(root.constData()) != 0 || ::chdir("/") != 0) {
        ::umount2((root + "/proc").constData(), MNT_DETACH);
        ::_exit(kNoRoot);
    }
    const std::optional<QString> point = FolderBookmark::absentMountPoint(folder, fstab);
    ::umount2("/proc", MNT_DETACH);
    ::_exit(!point ? kMounted : *point == expectedPoint ? kAway : kWrongPoint);
}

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

// A build root entered with chroot: the system's list of mounts covers no folder there, and a listed mount
// point with nothing mounted on it is still told apart from a mounted disk.
TEST(FolderBookmarkTest, AMountPointWithNothingMountedIsToldInABuildRootEnteredWithChroot)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir().mkpath(root.filePath("proc")));
    ASSERT_TRUE(QDir().mkpath(root.filePath("media/Card")));
    QFile fstab(root.filePath("fstab"));
    ASSERT_TRUE(fstab.open(QIODevice::WriteOnly));
    fstab.write("/dev/sdb1 /media/Card exfat noauto 0 0\n");
    fstab.close();

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        answerInBuildRoot(QFile::encodeName(root.path()), QStringLiteral("/media/Card/Takes/day"),
                          QStringLiteral("/fstab"), QStringLiteral("/media/Card"));
    }
    int status = 0;
    pid_t ended = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the child in the build root did not answer";
    }
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kNoRoot) {
        GTEST_SKIP() << "no mount namespace can be made here";
    }
    EXPECT_EQ(WEXITSTATUS(status), kAway) << "1: taken for a mounted disk; 2: another mount point";
}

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
        // listed, and mounted; in a build root entered with chroot without it, nothing is mounted there
        {QStringLiteral("/proc/self"), !QFileInfo::exists(QStringLiteral("/proc/self"))},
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

// The freedesktop Trash, our own: the record is made first and exclusively, the file is renamed next to
// it, and every step either succeeds or fails at once; nothing is ever copied.
#include "Platform/Trash.h"

#include "Platform/SafeFileName.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QLatin1String kInfoSuffix(".trashinfo");
// A file's extension longer than this is no extension: the attempt number goes at the end of the name.
constexpr int kMaxExtensionBytes = 32;

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

// A folder of a Trash, made for its owner alone when missing. True when it is a folder (not a link to
// one) afterwards, and, with mustBeOwn, the user's own: a volume's Trash of the user must be.
bool makeFolder(const QString& path, bool mustBeOwn)
{
    const QByteArray name = encoded(path);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return false;
    }
    return !mustBeOwn || st.st_uid == ::getuid();
}

// The Trash folder with its "files" and "info", each made where missing.
bool makeTrash(const QString& trash, bool mustBeOwn)
{
    return makeFolder(trash, mustBeOwn) && makeFolder(trash + QStringLiteral("/files"), false) &&
           makeFolder(trash + QStringLiteral("/info"), false);
}

// The device of path, or of its nearest existing folder above it.
std::optional<dev_t> nearestDevice(const QString& path)
{
    QString at = QDir::cleanPath(path);
    for (;;) {
        struct stat st {};
        if (::stat(encoded(at).constData(), &st) == 0) {
            return st.st_dev;
        }
        const QString parent = QFileInfo(at).path();
        if (parent == at) {
            return std::nullopt;
        }
        at = parent;
    }
}

// The top folder of the volume that holds folder (a canonical path) on device: its highest folder on
// that device.
QString volumeTop(const QString& folder, dev_t device)
{
    QString top = folder;
    while (top != QLatin1String("/")) {
        const QString parent = QFileInfo(top).path();
        struct stat st {};
        if (::stat(encoded(parent).constData(), &st) != 0 || st.st_dev != device) {
            break;
        }
        top = parent;
    }
    return top;
}

// The Trash for a file of folder (a canonical path) on device, made where missing: the home Trash for
// the home's volume; on another volume "$top/.Trash/$uid" when "$top/.Trash" is a sticky folder (not a
// link), else "$top/.Trash-$uid". None when none of them can be had: a file is never sent to a Trash on
// another volume (that would be a copy).
std::optional<QString> trashFor(const QString& folder, dev_t device)
{
    // A new account may have no data folder yet: it is made, as the home Trash lives in it.
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!dataHome.isEmpty()) {
        QDir().mkpath(dataHome);
        const QString home = QDir(dataHome).filePath(QStringLiteral("Trash"));
        if (nearestDevice(home) == device) {
            return makeTrash(home, false) ? std::optional<QString>(home) : std::nullopt;
        }
    }
    const QDir top(volumeTop(folder, device));
    const QString uid = QString::number(::getuid());
    const QString shared = top.filePath(QStringLiteral(".Trash"));
    struct stat st {};
    if (::lstat(encoded(shared).constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        const QString own = shared + QLatin1Char('/') + uid;
        if (makeTrash(own, true)) {
            return own;
        }
    }
    const QString own = top.filePath(QStringLiteral(".Trash-") + uid);
    if (makeTrash(own, true)) {
        return own;
    }
    return std::nullopt;
}

// The name of the attempt-th try (from 1) for a file called fileName: "take.mov", "take 2.mov", …; short
// enough that its record ("take.mov.trashinfo") is a file name too.
QString trashName(const QString& fileName, int attempt)
{
    QString base = fileName;
    QString extension;
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot > 0 && fileName.mid(dot).toUtf8().size() <= kMaxExtensionBytes) {
        base = fileName.left(dot);
        extension = fileName.mid(dot);
    }
    const QString tail = (attempt > 1 ? QStringLiteral(" ") + QString::number(attempt) : QString()) + extension;
    const int room = kMaxFileNameBytes - int(kInfoSuffix.size()) - int(tail.toUtf8().size());
    return cutToUtf8Bytes(base, room) + tail;
}

// The Trash's record of a file at original (an absolute path): its path percent-escaped ("/" kept), as
// file managers read it back, and the local time of the deletion.
QByteArray trashRecord(const QString& original)
{
    return "[Trash Info]\nPath=" + QUrl::toPercentEncoding(original, "/") + "\nDeletionDate=" +
           QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")).toLatin1() + '\n';
}

bool writeAll(int fd, const QByteArray& data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += n;
    }
    return true;
}

// The freedesktop Trash keeps a moved file under "files" and its record under "info", both in one folder.
QString trashInfoOf(const QString& trashed)
{
    const QFileInfo file(trashed);
    return QDir(file.absolutePath()).filePath(QStringLiteral("../info/") + file.fileName() + kInfoSuffix);
}

} // namespace

std::optional<QString> moveFileToTrash(const QString& path)
{
    const QFileInfo file(path);
    const QString original = file.absoluteFilePath(); // a link goes to the Trash as the link it is
    struct stat st {};
    if (::lstat(encoded(original).constData(), &st) != 0) {
        return std::nullopt;
    }
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    const std::optional<QString> trash = trashFor(folder, st.st_dev);
    if (!trash) {
        return std::nullopt;
    }
    const QByteArray record = trashRecord(original);
    for (int attempt = 1; attempt <= kMaxTrashNameAttempts; ++attempt) {
        const QString name = trashName(file.fileName(), attempt);
        const QByteArray info = encoded(*trash + QStringLiteral("/info/") + name + kInfoSuffix);
        const int fd = ::open(info.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue; // a file of that name is in the Trash already
            }
            return std::nullopt; // no inode, no room, no right to write: another name would fare no better
        }
        const bool written = writeAll(fd, record);
        if (::close(fd) != 0 || !written) {
            ::unlink(info.constData());
            return std::nullopt;
        }
        const QString target = *trash + QStringLiteral("/files/") + name;
        switch (renameNoReplace(original, target)) {
        case RenameResult::Renamed:
            return target;
        case RenameResult::TargetExists:
            ::unlink(info.constData()); // a file without a record holds the name
            continue;
        case RenameResult::Failed:
            ::unlink(info.constData());
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool restoreFileFromTrash(const QString& trashed, const QString& original)
{
    if (renameNoReplace(trashed, original) != RenameResult::Renamed) {
        return false;
    }
    QFile::remove(trashInfoOf(trashed));
    return true;
}

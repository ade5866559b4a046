// Folder records as small JSON objects: path, device and inode, and the volume's mount point and name.
#include "Platform/FolderBookmark.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStorageInfo>

#include <sys/stat.h>

namespace {

struct Identity {
    quint64 device = 0;
    quint64 inode = 0;
};

std::optional<Identity> identityOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return std::nullopt;
    }
    return Identity{quint64(info.st_dev), quint64(info.st_ino)};
}

// JSON numbers are doubles: device and inode numbers travel as decimal text so no bit is lost.
QString numberText(quint64 n) { return QString::number(n); }

// The mount points an fstab file lists, but "/" and those of no folder (swap); its "\040" and the like
// undone.
QStringList fstabMountPoints(const QString& fstabFile)
{
    QFile file(fstabFile);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList points;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2 || fields[0].startsWith('#')) {
            continue;
        }
        QByteArray point;
        const QByteArray& field = fields[1];
        for (qsizetype i = 0; i < field.size(); ++i) {
            if (field[i] == '\\' && i + 3 < field.size() && field.mid(i + 1, 3).toInt(nullptr, 8) > 0) {
                point += char(field.mid(i + 1, 3).toInt(nullptr, 8));
                i += 3;
            } else {
                point += field[i];
            }
        }
        const QString path = QDir::cleanPath(QFile::decodeName(point));
        if (QDir::isAbsolutePath(path) && path != QStringLiteral("/")) {
            points.append(path);
        }
    }
    return points;
}

// The folder itself, or the nearest folder above it that exists; none when not even "/" does.
std::optional<QString> nearestExistingFolder(const QString& path)
{
    QString existing = path;
    while (!QFileInfo(existing).isDir()) {
        const QString parent = QFileInfo(existing).path();
        if (parent == existing) {
            return std::nullopt;
        }
        existing = parent;
    }
    return existing;
}

// path is base or lies below it.
bool isAtOrBelow(const QString& path, const QString& base)
{
    return path == base || path.startsWith(base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/'));
}

} // namespace

std::optional<QByteArray> FolderBookmark::create(const QString& folder)
{
    const QString path = QDir(folder).absolutePath();
    const auto identity = identityOf(path);
    if (!identity) {
        return std::nullopt;
    }
    const QStorageInfo volume(path);
    QJsonObject record;
    record["path"] = path;
    record["device"] = numberText(identity->device);
    record["inode"] = numberText(identity->inode);
    record["volumeRoot"] = volume.rootPath();
    record["volumeDevice"] = QString::fromUtf8(volume.device());
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

std::optional<QString> FolderBookmark::recordedPath(const QByteArray& data)
{
    const QJsonDocument document = QJsonDocument::fromJson(data);
    const QString path = document.isObject() ? document.object()["path"].toString() : QString();
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) {
        return std::nullopt;
    }
    return QDir::cleanPath(path);
}

std::optional<QString> FolderBookmark::unmountedFolder(const QByteArray& data)
{
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (!document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject record = document.object();
    const QString path = record["path"].toString();
    const QString volumeRoot = record["volumeRoot"].toString();
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || volumeRoot.isEmpty()) {
        return std::nullopt;
    }
    // The folder itself, or what is left of its path once its disk is gone.
    const std::optional<QString> existing = nearestExistingFolder(QDir::cleanPath(path));
    if (!existing) {
        return std::nullopt;
    }
    if (QStorageInfo(*existing).rootPath() == QDir::cleanPath(volumeRoot)) {
        return std::nullopt; // on its own disk: moved or deleted, perhaps, but not unmounted
    }
    return QDir::cleanPath(path);
}

std::optional<FolderBookmark::Resolved> FolderBookmark::resolve(const QByteArray& data)
{
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (!document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject record = document.object();
    const QString path = record["path"].toString();
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) {
        return std::nullopt;
    }
    const auto identity = identityOf(path);
    if (!identity || numberText(identity->inode) != record["inode"].toString()) {
        return std::nullopt; // moved away, or another folder now stands at the path
    }
    const QStorageInfo volume(path);
    if (volume.rootPath() != record["volumeRoot"].toString()) {
        return std::nullopt; // the path now lies on another volume: the recorded disk is not mounted
    }
    const bool sameDevice = numberText(identity->device) == record["device"].toString();
    if (!sameDevice && QString::fromUtf8(volume.device()) != record["volumeDevice"].toString()) {
        return std::nullopt; // same mount point and inode number, but another disk
    }
    return Resolved{path, !sameDevice};
}

std::optional<QString> FolderBookmark::absentMountPoint(const QString& folder, const QString& fstabFile)
{
    if (!QDir::isAbsolutePath(folder)) {
        return std::nullopt;
    }
    const QString path = QDir::cleanPath(folder);
    // The nearest listed mount point above the folder; else the folder below a removable disks' folder
    // that holds it (its disk may be mounted at any depth below that).
    QString point;
    for (const QString& listed : fstabMountPoints(fstabFile)) {
        if (isAtOrBelow(path, listed) && listed.size() > point.size()) {
            point = listed;
        }
    }
    if (point.isEmpty()) {
        for (const QString base : {QStringLiteral("/run/media"), QStringLiteral("/media"), QStringLiteral("/mnt")}) {
            if (path != base && isAtOrBelow(path, base)) {
                point = base;
                break;
            }
        }
    }
    if (point.isEmpty()) {
        return std::nullopt;
    }
    // A disk mounted at the mount point (or below it, on the way to the folder) puts the nearest existing
    // folder of the path on another device than the folder holding the mount point; with nothing mounted
    // both lie on one. Asked of the folders themselves, not of the system's list of mounts, which a build
    // root entered with chroot does not have.
    const std::optional<QString> existing = nearestExistingFolder(path);
    const std::optional<QString> holder = nearestExistingFolder(QFileInfo(point).path());
    const auto inner = existing ? identityOf(*existing) : std::nullopt;
    const auto outer = holder ? identityOf(*holder) : std::nullopt;
    if (!inner || !outer || inner->device != outer->device) {
        return std::nullopt; // a disk is mounted there
    }
    return point;
}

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
    QString existing = QDir::cleanPath(path);
    while (!QFileInfo(existing).isDir()) {
        const QString parent = QFileInfo(existing).path();
        if (parent == existing) {
            return std::nullopt;
        }
        existing = parent;
    }
    if (QStorageInfo(existing).rootPath() == QDir::cleanPath(volumeRoot)) {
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

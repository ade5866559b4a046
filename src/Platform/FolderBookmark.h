// A stored record of a chosen folder that notices when the folder was moved away or its disk unmounted.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class FolderBookmark {
public:
    FolderBookmark() = delete;

    struct Resolved {
        QString path; // the folder, absolute
        bool stale;   // the folder is the same, but its volume was mounted anew: store a fresh record
    };

    // The record of an existing folder: its path, its identity on disk (device and inode) and the
    // volume it lies on. None when the folder does not exist. Main thread.
    static std::optional<QByteArray> create(const QString& folder);

    // The folder a record names, when that very folder is still where it was: none when the data is no
    // record, when nothing or another folder stands at the path (moved, deleted and remade), or when the
    // path now lies on another volume (its disk is not mounted). Main thread.
    static std::optional<Resolved> resolve(const QByteArray& data);

    // The folder a record names (cleaned), whatever stands there now; none for data that is no record.
    static std::optional<QString> recordedPath(const QByteArray& data);

    // The folder a record names, when the disk it was chosen on is not mounted now: the nearest existing
    // folder on its path lies on another volume than the one recorded (an empty mount point on the system
    // disk, say). None while that disk is mounted and for data that is no record. Main thread.
    static std::optional<QString> unmountedFolder(const QByteArray& data);

    // Where only a folder's path is known: the mount point it lies under whose disk is not mounted now.
    // A mount point is one that fstabFile lists (the folder at it or below it), or a folder below /media,
    // /run/media or /mnt, where removable disks are mounted; its disk is away when the nearest existing
    // folder on the path lies on the same device as the folder that holds the mount point (the system
    // disk, say): nothing is mounted between them. None otherwise.
    static std::optional<QString> absentMountPoint(const QString& folder,
                                                   const QString& fstabFile = QStringLiteral("/etc/fstab"));
};

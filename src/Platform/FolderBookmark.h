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
};

// Free space on the volume that holds a folder.
#pragma once

#include <QString>

#include <optional>

// Bytes the current user can still write on the volume of path, or none when the volume cannot be
// queried (the path does not exist, or the file system gives no figure). Main thread; one statvfs.
std::optional<qint64> availableBytes(const QString& path);

// Moving a file to the user's Trash (the freedesktop Trash), and back out of it.
#pragma once

#include <QString>

#include <optional>

// Moves the file at path to the Trash; the path it has there. None when it could not: the file then stays
// where it was; it is never deleted for good instead. Main thread.
std::optional<QString> moveFileToTrash(const QString& path);

// Puts a file that moveFileToTrash moved to trashed back at original and drops its Trash record. False
// when it could not (original taken meanwhile, or the rename failed): the file then stays in the Trash.
bool restoreFileFromTrash(const QString& trashed, const QString& original);

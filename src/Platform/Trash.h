// Moving a file to the user's Trash (the freedesktop Trash), and back out of it.
#pragma once

#include <QString>

#include <optional>

// The most names a move tries for the file in the Trash ("take.mov", "take 2.mov" … "take 100.mov")
// before it gives up.
inline constexpr int kMaxTrashNameAttempts = 100;

// Moves the file at path to the Trash of its own volume; the path it has there. None when it could not:
// the file then stays where it was, under its own name; it is never deleted for good, nor copied to
// another volume. A file on the home's volume goes to the home Trash ($XDG_DATA_HOME/Trash), one on
// another volume to that volume's "$top/.Trash/$uid" or "$top/.Trash-$uid". The Trash's record (the
// ".trashinfo" file) is made first and exclusively, then the file is renamed next to it. Every step is
// one system call that either succeeds or fails: a full volume, one without a free inode or a Trash
// that cannot be written fails at once. Any thread; it touches the file system, so not the main thread.
std::optional<QString> moveFileToTrash(const QString& path);

// Puts a file that moveFileToTrash moved to trashed back at original and drops its Trash record. False
// when it could not (original taken meanwhile, or the rename failed): the file then stays in the Trash.
// Any thread, as moveFileToTrash.
bool restoreFileFromTrash(const QString& trashed, const QString& original);

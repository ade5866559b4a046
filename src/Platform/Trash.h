// Moving a file to the user's Trash (the freedesktop Trash).
#pragma once

#include <QString>

// Moves the file at path to the Trash. False when it could not: the file then stays where it was; it is
// never deleted for good instead. Main thread.
bool moveFileToTrash(const QString& path);

// The Trash through QFile::moveToTrash.
#include "Platform/Trash.h"

#include <QFile>

bool moveFileToTrash(const QString& path)
{
    // QFile::moveToTrash renames into the Trash of the file's own volume; when it cannot, it fails
    // and leaves the file in place.
    return QFile::moveToTrash(path);
}

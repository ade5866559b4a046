// The Trash through QFile::moveToTrash.
#include "Platform/Trash.h"

#include "Platform/SafeFileName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// The freedesktop Trash keeps a moved file under "files" and its record under "info", both in one folder.
QString trashInfoOf(const QString& trashed)
{
    const QFileInfo file(trashed);
    return QDir(file.absolutePath()).filePath(QStringLiteral("../info/") + file.fileName() + QStringLiteral(".trashinfo"));
}

} // namespace

std::optional<QString> moveFileToTrash(const QString& path)
{
    // Qt 6.4 cannot make the home Trash when the data folder (~/.local/share) is missing; it then moves the
    // file into "files" of the working folder and reports success. The data folder is made first, and a
    // file that still lands anywhere but a Trash is put back.
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!dataHome.isEmpty()) {
        QDir().mkpath(dataHome);
    }
    QString trashed;
    // QFile::moveToTrash renames into the Trash of the file's own volume; when it cannot, it fails
    // and leaves the file in place.
    if (!QFile::moveToTrash(path, &trashed)) {
        return std::nullopt;
    }
    if (QDir::isRelativePath(trashed)) {
        restoreFileFromTrash(QDir::current().absoluteFilePath(trashed), path);
        return std::nullopt;
    }
    return trashed;
}

bool restoreFileFromTrash(const QString& trashed, const QString& original)
{
    if (renameNoReplace(trashed, original) != RenameResult::Renamed) {
        return false;
    }
    QFile::remove(trashInfoOf(trashed));
    return true;
}

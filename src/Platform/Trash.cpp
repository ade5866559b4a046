// The Trash through QFile::moveToTrash.
#include "Platform/Trash.h"

#include "Platform/SafeFileName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

namespace {

// The freedesktop Trash keeps a moved file under "files" and its record under "info", both in one folder.
QString trashInfoOf(const QString& trashed)
{
    const QFileInfo file(trashed);
    return QDir(file.absolutePath()).filePath(QStringLiteral("../info/") + file.fileName() + QStringLiteral(".trashinfo"));
}

// The Trash record's path must be percent-escaped ("/" kept), or file managers cannot read it back; Qt 6.4
// writes it as it is. A record whose path is still the original's own (all of it, or its part below a
// volume's top folder) is written again, escaped; one that is escaped already is left alone.
void escapeTrashInfoPath(const QString& infoPath, const QString& original)
{
    QFile info(infoPath);
    if (!info.open(QIODevice::ReadOnly)) {
        return;
    }
    QList<QByteArray> lines = info.readAll().split('\n');
    info.close();
    bool changed = false;
    for (QByteArray& line : lines) {
        if (!line.startsWith("Path=")) {
            continue;
        }
        const QString path = QString::fromUtf8(line.mid(5));
        const QByteArray escaped = QUrl::toPercentEncoding(path, "/");
        if (!path.isEmpty() && original.endsWith(path) && escaped != line.mid(5)) {
            line = "Path=" + escaped;
            changed = true;
        }
        break;
    }
    if (!changed) {
        return;
    }
    QSaveFile rewritten(infoPath);
    if (rewritten.open(QIODevice::WriteOnly)) {
        rewritten.write(lines.join('\n'));
        rewritten.commit();
    }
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
    escapeTrashInfoPath(trashInfoOf(trashed), QFileInfo(path).absoluteFilePath());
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

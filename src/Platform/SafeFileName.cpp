// File names from operator input, and renames that never replace.
#include "Platform/SafeFileName.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

// Cleans a typed name character by character and then trims it by encoded size, while renames are
// left to the kernel, so no separate existence check can go stale before the move. The functions
// share no state, and safeFileName ends by calling cutToUtf8Bytes.
QString cutToUtf8Bytes(const QString& text, int maxBytes)
{
    int bytes = 0;
    int end = 0;
    while (end < text.size()) {
        // A surrogate pair is measured and kept as one step of four bytes. With a limit of 6,
        // "aé😀" counts 1, 3, then 7, so "aé" is returned.
        const int step = text.at(end).isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
        const int size = text.mid(end, step).toUtf8().size();
        if (bytes + size > maxBytes) {
            break;
        }
        bytes += size;
        end += step;
    }
    return text.left(end);
}

QString safeFileName(const QString& name, int maxBytes)
{
    QString result;
    result.reserve(name.size());
    for (const QChar c : name) {
        if (c == u'/') {
            result += u'-';
        } else if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control) {
            result += u'_';
        } else {
            result += c;
        }
    }
    // A leading dot would hide the file, and "." or ".." would leave the folder.
    for (int i = 0; i < result.size() && result.at(i) == u'.'; ++i) {
        result[i] = u'_';
    }
    if (result.isEmpty()) {
        result = QStringLiteral("_");
    }
    // The cut comes last because replacements change the byte count: U+0085 takes two bytes, its
    // "_" one.
    return cutToUtf8Bytes(result, qMax(1, maxBytes));
}

RenameResult renameNoReplace(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) {
        return RenameResult::Renamed;
    }
    if (errno == EEXIST) {
        return RenameResult::TargetExists;
    }
    // Some file systems do not know RENAME_NOREPLACE; a hard link never replaces either.
    if (errno == EINVAL || errno == ENOSYS) {
        // Linking before unlinking means the file has a name throughout; for a moment it has both.
        if (::link(source.constData(), target.constData()) == 0) {
            ::unlink(source.constData());
            return RenameResult::Renamed;
        }
        // errno now comes from link, not from renameat2.
        return errno == EEXIST ? RenameResult::TargetExists : RenameResult::Failed;
    }
    return RenameResult::Failed;
}

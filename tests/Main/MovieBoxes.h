// The top level of a QuickTime file as the application tests look at it: which boxes it holds, in order,
// and whether its writer closed it.
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

namespace MovieBoxes {

// The top-level box types of the file, in order; "(cut)" after a box that runs past the file's end.
inline QStringList topLevelBoxes(const QString& path)
{
    QFile file(path);
    QStringList boxes;
    if (!file.open(QIODevice::ReadOnly))
        return boxes;
    qint64 offset = 0;
    const qint64 size = file.size();
    while (offset + 8 <= size) {
        file.seek(offset);
        const QByteArray header = file.read(16);
        if (header.size() < 8)
            break;
        quint64 length = (quint64(uchar(header[0])) << 24) | (quint64(uchar(header[1])) << 16) |
                         (quint64(uchar(header[2])) << 8) | quint64(uchar(header[3]));
        if (length == 1 && header.size() == 16) {
            length = 0;
            for (int i = 8; i < 16; ++i)
                length = (length << 8) | uchar(header[i]);
        }
        boxes << QString::fromLatin1(header.mid(4, 4));
        if (length < 8 || offset + qint64(length) > size) {
            if (offset + qint64(length) > size)
                boxes << QStringLiteral("(cut)");
            break;
        }
        offset += qint64(length);
    }
    return boxes;
}

// A movie whose writer finished it: one regular movie box, appended last, and no fragment left.
inline bool isClosedMovie(const QString& path)
{
    const QStringList boxes = topLevelBoxes(path);
    return !boxes.isEmpty() && boxes.last() == QLatin1String("moov") && boxes.count("moov") == 1 &&
           !boxes.contains(QLatin1String("moof"));
}

} // namespace MovieBoxes

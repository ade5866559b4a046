// Volume capacity through QStorageInfo.
#include "Platform/VolumeSpace.h"

#include <QFileInfo>
#include <QStorageInfo>

std::optional<qint64> availableBytes(const QString& path)
{
    if (!QFileInfo::exists(path)) {
        return std::nullopt;
    }
    const QStorageInfo storage(path);
    if (!storage.isValid() || !storage.isReady()) {
        return std::nullopt;
    }
    // bytesAvailable is what an unprivileged user may still write (the root reserve left out).
    const qint64 available = storage.bytesAvailable();
    if (available < 0) {
        return std::nullopt;
    }
    return available;
}

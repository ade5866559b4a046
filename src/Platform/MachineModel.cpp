// Machine model from the firmware's DMI table.
#include "Platform/MachineModel.h"

#include <QFile>

QString machineModel(const QString& productNamePath)
{
    static constexpr qint64 kMaxNameBytes = 256;
    QFile file(productNamePath);
    if (file.open(QIODevice::ReadOnly)) {
        // The kernel ends the value with a line feed; invalid UTF-8 becomes replacement characters.
        const QString name = QString::fromUtf8(file.read(kMaxNameBytes)).trimmed();
        if (!name.isEmpty()) {
            return name;
        }
    }
    return QStringLiteral("PC");
}

// The version and build number, given by the build system to this file alone.
#include "Main/BuildInfo.h"

#include <QCoreApplication>
#include <QVariant>

namespace BuildInfo {

QString version()
{
    return QStringLiteral(TAKEKEEPER_VERSION);
}

QString buildNumber()
{
    return QStringLiteral(TAKEKEEPER_BUILD_NUMBER);
}

void identify(QCoreApplication& app)
{
    QCoreApplication::setApplicationVersion(version());
    app.setProperty("buildNumber", buildNumber());
}

} // namespace BuildInfo

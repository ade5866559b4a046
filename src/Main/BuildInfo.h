// What the application says it is: its version and the build number of the checkout it was built from,
// which the diagnostics report's heading carries.
#pragma once

#include <QString>

class QCoreApplication;

namespace BuildInfo {

QString version();
// The number of commits of the checkout the build was configured from, "?" outside a checkout.
QString buildNumber();
// Sets the application's version and its "buildNumber" property, which the diagnostics report reads.
void identify(QCoreApplication& app);

} // namespace BuildInfo

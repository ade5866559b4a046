// The computer's model name for the diagnostics report.
#pragma once

#include <QString>

// The DMI product name (/sys/class/dmi/id/product_name), trimmed; "PC" when it cannot be read or is
// empty. productNamePath is for tests. Any thread.
QString machineModel(const QString& productNamePath = QStringLiteral("/sys/class/dmi/id/product_name"));

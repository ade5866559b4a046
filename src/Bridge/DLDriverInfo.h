// What the diagnostics learn about the capture-card driver: installed, loadable, and which versions.
#pragma once

#include <QString>

#include <optional>

class DLDriverInfo {
public:
    DLDriverInfo() = delete;

    // The driver library file exists (CardDriver::libraryPath()). Any thread; never blocks long.
    static bool frameworkInstalled();
    // The driver gives a device iterator (it loaded); the iterator is released at once. Any thread; the
    // first call of the process loads the library.
    static bool driverLoadable();
    // The API-information object's version text ('vers'); none when the driver gives no object or text,
    // or an empty text. Any thread.
    static std::optional<QString> installedVersion();
    // The SDK generation the bridge is built for: "16.0".
    static QString requiredVersion();

    // Where the driver library is looked for, and why it did not load (empty when it did): the
    // diagnostics' explanation of a missing driver.
    static QString libraryPath();
    static QString loadError();
};

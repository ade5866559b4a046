// What start-up learned about the capture-card driver and the devices, with the operator's checklist,
// the one-line diagnosis and the report that can be copied to the clipboard.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

struct DeviceDiagnostics {
    struct Rejected {
        QUuid id;       // fresh per entry
        QString name;   // the device's display name
        QString reason; // the bridge's Korean reason text
    };

    struct Step {
        QString title;
        bool ok = false;
        QString detail;
    };

    bool frameworkInstalled = false;
    std::optional<QString> installedVersion;
    QString requiredVersion;
    bool driverLoadable = false;
    bool discoveryStarted = false;
    QStringList acceptedNames;   // devices that became channels, in order of arrival
    QList<Rejected> rejected;    // devices the bridge refused, in order of rejection
    bool checked = false;        // the start-up check is complete

    // Always five rows: installed, version, loadable, found, usable.
    QList<Step> steps() const;
    // The diagnosis when no camera could be opened, else none.
    std::optional<QString> problem() const;
    // The copyable report: a heading line, one line per step, one per rejected device; no final line feed.
    QString report() const;

    // −1, 0 or 1 as version text a is lower than, equal to or higher than b, comparing the runs of
    // digits one by one (a missing run counts as 0).
    static int compare(const QString& a, const QString& b);
    // The heading's machine model (the DMI product name, else "PC").
    static QString machineModel();
    // Whether the capture-card driver library is installed on this machine, asked now.
    static bool driverInstalled();

    // Equality leaves out the required version and the ids and reasons of rejected devices.
    friend bool operator==(const DeviceDiagnostics& a, const DeviceDiagnostics& b);

private:
    bool versionOk() const;
};

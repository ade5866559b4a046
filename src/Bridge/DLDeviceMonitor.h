// Device discovery: reports capture inputs as they arrive and leave, and explains why an unusable one
// was refused. Lives on the main thread; every callback runs there.
#pragma once

#include "Bridge/ComPtr.h"
#include "Bridge/DLInputDevice.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class DLDiscoveryCallback;

class DLDeviceMonitor : public QObject {
    Q_OBJECT
public:
    using DeviceCallback = std::function<void(const std::shared_ptr<DLInputDevice>& device)>;
    using RejectionCallback = std::function<void(const QString& name, const QString& reason)>;

    // The empty monitor; discovery does not run yet. Main thread.
    explicit DLDeviceMonitor(QObject* parent = nullptr);
    // Calls stop().
    ~DLDeviceMonitor() override;

    // Starts discovery: true when it already runs or the driver accepted the notifications; false when the
    // driver is missing or gives no discovery object (DLDriverInfo says why). Inputs already present then
    // arrive through onDeviceArrived. Main thread; the first call of the process loads the driver.
    bool start();
    // Stops discovery and forgets the devices, without stopping them or reporting them removed. Returns
    // when no notification runs any more. Main thread.
    void stop();
    bool isRunning() const { return bool(m_discovery); }

    // The callbacks, copied when set; each runs on the main thread.
    void setOnDeviceArrived(DeviceCallback callback) { m_onDeviceArrived = std::move(callback); }
    void setOnDeviceRemoved(DeviceCallback callback) { m_onDeviceRemoved = std::move(callback); }
    void setOnDeviceRejected(RejectionCallback callback) { m_onDeviceRejected = std::move(callback); }
    const DeviceCallback& onDeviceArrived() const { return m_onDeviceArrived; }
    const DeviceCallback& onDeviceRemoved() const { return m_onDeviceRemoved; }
    const RejectionCallback& onDeviceRejected() const { return m_onDeviceRejected; }

    // The devices that arrived and have not left. Main thread.
    QList<std::shared_ptr<DLInputDevice>> devices() const { return m_devices.values(); }

    // The reason a device without a usable input is refused. installedVersion: none when unreadable.
    // Any thread.
    static QString rejectionReason(IDeckLink* deckLink, const std::optional<QString>& installedVersion);

private:
    friend class DLDiscoveryCallback;
    // Driver's notification thread.
    void deviceArrived(IDeckLink* deckLink);
    void deviceRemoved(IDeckLink* deckLink);

    ComPtr<IDeckLinkDiscovery> m_discovery;    // main thread
    ComPtr<DLDiscoveryCallback> m_callback;     // main thread
    QHash<quintptr, std::shared_ptr<DLInputDevice>> m_devices; // main thread; key: the SDK device's address
    DeviceCallback m_onDeviceArrived;           // main thread
    DeviceCallback m_onDeviceRemoved;           // main thread
    RejectionCallback m_onDeviceRejected;       // main thread
};

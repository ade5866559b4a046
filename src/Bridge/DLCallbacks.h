// The bridge's two SDK callback objects: an input's notifications and discovery's arrivals/removals.
#pragma once

#include "card/CardSDK.h"

#include <atomic>
#include <memory>

class DLDeviceMonitor;
class DLInputDevice;

// IDeckLinkInputCallback for one DLInputDevice, held weakly: a notification for a device that is gone
// does nothing. Capture thread.
class DLCallback final : public IDeckLinkInputCallback {
public:
    explicit DLCallback(std::weak_ptr<DLInputDevice> device) : m_device(std::move(device)) {}

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT VideoInputFormatChanged(uint32_t events, IDeckLinkDisplayMode* newMode, uint32_t detectedSignalFlags) override;
    HRESULT VideoInputFrameArrived(IDeckLinkVideoInputFrame* videoFrame, IDeckLinkAudioInputPacket* audioPacket) override;

private:
    ~DLCallback() override = default;
    std::weak_ptr<DLInputDevice> m_device;
    std::atomic<ULONG> m_refs{1};
};

// IDeckLinkDeviceNotificationCallback for one DLDeviceMonitor. The monitor detaches it before it
// uninstalls the notifications (which returns once no notification runs), so a notification never
// reaches a monitor that is gone. Driver's notification thread.
class DLDiscoveryCallback final : public IDeckLinkDeviceNotificationCallback {
public:
    explicit DLDiscoveryCallback(DLDeviceMonitor* monitor) : m_monitor(monitor) {}
    void detach() { m_monitor.store(nullptr); }

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT DeckLinkDeviceArrived(IDeckLink* device) override;
    HRESULT DeckLinkDeviceRemoved(IDeckLink* device) override;

private:
    ~DLDiscoveryCallback() override = default;
    std::atomic<DLDeviceMonitor*> m_monitor;
    std::atomic<ULONG> m_refs{1};
};

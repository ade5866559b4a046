// The bridge's SDK callback objects: reference counting and the hand-over to their owners.
#include "Bridge/DLCallbacks.h"

#include "Bridge/DLDeviceMonitor.h"
#include "Bridge/DLInputDevice.h"

namespace {

// Receives the driver's notifications and passes them to the owning device or monitor, if it is
// still there. Both classes count references themselves, starting at 1 for whoever created the
// object, and answer every interface request with E_NOINTERFACE and a null result. Notifications
// return S_OK even when the owner is gone.
HRESULT answerNoInterface(void** out)
{
    if (out) {
        *out = nullptr;
    }
    return CardSDK::E_NOINTERFACE;
}

} // namespace

HRESULT DLCallback::QueryInterface(REFIID, void** out) { return answerNoInterface(out); }

ULONG DLCallback::AddRef() { return m_refs.fetch_add(1) + 1; }

ULONG DLCallback::Release()
{
    // fetch_sub returns the old count: 1 gives 0 here and deletes the object. The result is kept
    // in a local because m_refs is gone by the return.
    const ULONG count = m_refs.fetch_sub(1) - 1;
    if (count == 0) {
        delete this;
    }
    return count;
}

HRESULT DLCallback::VideoInputFormatChanged(uint32_t events, IDeckLinkDisplayMode* newMode, uint32_t)
{
    // The locked pointer keeps the device alive until the handler returns.
    if (auto device = m_device.lock()) {
        device->handleFormatChanged(events, newMode);
    }
    return CardSDK::S_OK;
}

HRESULT DLCallback::VideoInputFrameArrived(IDeckLinkVideoInputFrame* videoFrame, IDeckLinkAudioInputPacket* audioPacket)
{
    if (auto device = m_device.lock()) {
        device->handleFrameArrived(videoFrame, audioPacket);
    }
    return CardSDK::S_OK;
}

HRESULT DLDiscoveryCallback::QueryInterface(REFIID, void** out) { return answerNoInterface(out); }

ULONG DLDiscoveryCallback::AddRef() { return m_refs.fetch_add(1) + 1; }

ULONG DLDiscoveryCallback::Release()
{
    const ULONG count = m_refs.fetch_sub(1) - 1;
    if (count == 0) {
        delete this;
    }
    return count;
}

HRESULT DLDiscoveryCallback::DeckLinkDeviceArrived(IDeckLink* device)
{
    // One load for both test and call, so a detach() in between cannot turn the pointer null.
    if (auto* monitor = m_monitor.load()) {
        monitor->deviceArrived(device);
    }
    return CardSDK::S_OK;
}

HRESULT DLDiscoveryCallback::DeckLinkDeviceRemoved(IDeckLink* device)
{
    if (auto* monitor = m_monitor.load()) {
        monitor->deviceRemoved(device);
    }
    return CardSDK::S_OK;
}

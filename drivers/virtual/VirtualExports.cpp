// What the virtual driver library exports: the three card factories and the vcard_ control functions.
#include "VirtualCardControl.h"
#include "VirtualSystem.h"

#include <QJsonDocument>

// C linkage keeps the names unmangled for a lookup by name, and default visibility exports them
// even when the library is built with hidden symbols.
#define VCARD_EXPORT extern "C" __attribute__((visibility("default")))

namespace vcard {
namespace {

using namespace CardSDK;

// Walks a snapshot: the devices present at construction are listed once, so a device that arrives
// later shows up only in a new iterator, and one removed meanwhile is still handed out.
class Iterator final : public RefCounted<IDeckLinkIterator> {
public:
    Iterator() : m_devices(VirtualSystem::shared().presentDevices()) {}
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out) {
            return E_POINTER;
        }
        *out = nullptr;
        return answer<IDeckLinkIterator>(this, iid, IID_IDeckLinkIterator, out) ? S_OK : E_NOINTERFACE;
    }
    HRESULT Next(IDeckLink** device) override
    {
        if (!device) {
            return E_POINTER;
        }
        // S_FALSE marks the end of the list but is no failure code, so a caller's loop has to
        // compare with S_OK. Further calls keep answering S_FALSE with a null device.
        if (m_next >= m_devices.size()) {
            *device = nullptr;
            return S_FALSE;
        }
        *device = m_devices[m_next++];
        (*device)->AddRef();
        // The caller now owns a reference of its own, apart from the one m_devices keeps, and has
        // to release it.
        return S_OK;
    }

private:
    // Releases every entry, handed out or not, because Next added a separate reference for its
    // caller.
    ~Iterator() override
    {
        for (IDeckLink* device : m_devices) {
            device->Release();
        }
    }
    std::vector<IDeckLink*> m_devices; // one reference each
    size_t m_next = 0;
};

class APIInformation final : public RefCounted<IDeckLinkAPIInformation> {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out) {
            return E_POINTER;
        }
        *out = nullptr;
        return answer<IDeckLinkAPIInformation>(this, iid, IID_IDeckLinkAPIInformation, out) ? S_OK : E_NOINTERFACE;
    }
    HRESULT GetString(uint32_t item, const char** value) override
    {
        if (!value) {
            return E_POINTER;
        }
        *value = nullptr;
        if (item != kAPIInfoVersion) {
            return E_INVALIDARG;
        }
        const auto version = VirtualSystem::shared().version();
        // No version set is a failure of this call, not an empty text; vcard_set_version with null
        // brings this about.
        if (!version) {
            return E_FAIL;
        }
        *value = copyText(*version);
        return *value ? S_OK : E_OUTOFMEMORY;
    }
};

class Discovery final : public RefCounted<IDeckLinkDiscovery> {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out) {
            return E_POINTER;
        }
        *out = nullptr;
        return answer<IDeckLinkDiscovery>(this, iid, IID_IDeckLinkDiscovery, out) ? S_OK : E_NOINTERFACE;
    }
    HRESULT InstallDeviceNotifications(IDeckLinkDeviceNotificationCallback* callback) override
    {
        if (!callback) {
            return E_INVALIDARG;
        }
        // The registration is kept under this object's address, which is why uninstall needs no
        // callback and why the destructor has to uninstall as well.
        VirtualSystem::shared().install(this, callback);
        return S_OK;
    }
    HRESULT UninstallDeviceNotifications() override
    {
        VirtualSystem::shared().uninstall(this);
        return S_OK;
    }

private:
    // Covers an object released without UninstallDeviceNotifications; otherwise the system would
    // keep a registration under the address of a deleted object. After an explicit uninstall this
    // is a second call for the same object.
    ~Discovery() override { VirtualSystem::shared().uninstall(this); }
};

// Null, broken text and a top-level array all come back as an empty object, so a caller that must
// refuse bad text has to look at the text again.
QJsonObject parseObject(const char* json)
{
    if (!json) {
        return {};
    }
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Runs fn on the device with id, or answers -1.
template <typename Fn>
int withDevice(int id, Fn fn)
{
    VirtualInput* device = VirtualSystem::shared().device(id);
    if (!device) {
        return -1;
    }
    device->AddRef();
    fn(*device);
    device->Release();
    // 0 says only that the device was found. Whatever fn learns has to leave through its captures,
    // as the frame count does in vcard_step.
    return 0;
}

} // namespace
} // namespace vcard

using namespace vcard;

VCARD_EXPORT IDeckLinkIterator* CreateDeckLinkIteratorInstance() { return new Iterator; }
VCARD_EXPORT IDeckLinkAPIInformation* CreateDeckLinkAPIInformationInstance() { return new APIInformation; }
VCARD_EXPORT IDeckLinkDiscovery* CreateDeckLinkDiscoveryInstance() { return new Discovery; }

VCARD_EXPORT int vcard_reset(void)
{
    VirtualSystem::shared().reset();
    return 0;
}

VCARD_EXPORT int vcard_add_device(const char* jsonDescription)
{
    const QJsonObject description = parseObject(jsonDescription);
    // Separates the causes of an empty object: null and "{}" ask for a device with all defaults
    // and go on, while "[1]" or a cut-off "{" gives -1 and adds nothing.
    if (jsonDescription && description.isEmpty() && QByteArray(jsonDescription).trimmed() != "{}") {
        return -1;
    }
    return VirtualSystem::shared().addDevice(description);
}

VCARD_EXPORT int vcard_remove_device(int id) { return VirtualSystem::shared().removeDevice(id) ? 0 : -1; }

VCARD_EXPORT int vcard_load_scenario(const char* json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json ? json : ""), &error);
    // Broken text and a top-level array stop here, before loadScenario is reached, so the present
    // devices and timeline stay as they are.
    if (!document.isObject()) {
        return -1;
    }
    return VirtualSystem::shared().loadScenario(document.object()) ? 0 : -1;
}

VCARD_EXPORT const char* vcard_default_scenario(void) { return defaultScenario(); }

VCARD_EXPORT int vcard_set_version(const char* version)
{
    VirtualSystem::shared().setVersion(version);
    return 0;
}

VCARD_EXPORT int vcard_set_roll_signals(int id, int mask)
{
    return withDevice(id, [&](VirtualInput& d) { d.setRollSignals(mask); });
}

VCARD_EXPORT int vcard_roll(int id, int rolling)
{
    return withDevice(id, [&](VirtualInput& d) { d.setRolling(rolling != 0); });
}

VCARD_EXPORT int vcard_set_signal(int id, int present)
{
    return withDevice(id, [&](VirtualInput& d) { d.setSignal(present != 0); });
}

VCARD_EXPORT int vcard_change_format(int id, const char* mode, uint32_t events)
{
    const VideoMode* found = mode ? modeByName(QString::fromUtf8(mode)) : nullptr;
    // Only a change of display mode needs a known mode. With events 3 and a null or unknown name
    // the call gives -1; with events 2 it goes on and hands changeFormat a null mode.
    if ((events & kFormatChangedDisplayMode) && !found) {
        return -1;
    }
    return withDevice(id, [&](VirtualInput& d) { d.changeFormat(found, events); });
}

VCARD_EXPORT int vcard_change_format_custom(int id, int width, int height, int64_t frameDuration, int64_t timeScale,
                                            uint32_t events)
{
    // Each custom mode carries the same code "cust", whatever its size and rate, so the code alone
    // does not tell two of them apart.
    static const VideoMode templateMode{fourCC("cust"), "custom", 0, 0, 0, 0};
    VideoMode mode = templateMode;
    mode.width = width;
    mode.height = height;
    mode.frameDuration = frameDuration;
    mode.timeScale = timeScale;
    // The numbers go through unchecked, so that a frameDuration of 0 can reach the input. The mode
    // is a local: the pointer holds only until this call returns.
    return withDevice(id, [&](VirtualInput& d) { d.changeFormat(&mode, events); });
}

VCARD_EXPORT int vcard_fail_step(int id, int step, int32_t result)
{
    return withDevice(id, [&](VirtualInput& d) { d.failStep(step, result); });
}

VCARD_EXPORT int vcard_set_timecode(int id, int sources, int recordRun, int dropFrame, const char* start, uint32_t userBits)
{
    // Null does not keep the current start: it sets the same 01:00:00:00 that a description
    // without a start gets.
    const QString startText = start ? QString::fromUtf8(start) : QStringLiteral("01:00:00:00");
    return withDevice(id, [&](VirtualInput& d) { d.setTimecode(sources, recordRun != 0, dropFrame != 0, startText, userBits); });
}

VCARD_EXPORT int vcard_set_tone(int id, double hz, double levelDb)
{
    return withDevice(id, [&](VirtualInput& d) { d.setTone(hz, levelDb); });
}

VCARD_EXPORT int vcard_add_anc(int id, uint8_t did, uint8_t sdid, int space, int line, const uint8_t* bytes, int size)
{
    // Null bytes are fine for an empty packet: with size 0 the range below is empty and nothing is
    // read.
    if (size < 0 || (size > 0 && !bytes)) {
        return -1;
    }
    // Only space 1 means HANC; 0 and any other number give VANC. The payload is copied, so the
    // caller may free its buffer after the call.
    AncData packet{did, sdid, uint32_t(line), space == 1 ? kAncillarySpaceHANC : kAncillarySpaceVANC,
                   std::vector<uint8_t>(bytes, bytes + size)};
    return withDevice(id, [&](VirtualInput& d) { d.addPacket(packet); });
}

VCARD_EXPORT int vcard_clear_anc(int id)
{
    return withDevice(id, [&](VirtualInput& d) { d.clearPackets(); });
}

VCARD_EXPORT int vcard_osd(int id, int slot, const char* text, double x, double y, double height, uint32_t rgb)
{
    // Checked before the device is looked up, so -1 can mean a bad slot as well as an unknown id.
    if (slot < 0 || slot >= kOsdSlots) {
        return -1;
    }
    const OsdText osd{text ? QString::fromUtf8(text) : QString(), x, y, height, rgb};
    return withDevice(id, [&](VirtualInput& d) { d.setOsd(slot, osd); });
}

VCARD_EXPORT int vcard_slate(int id, const char* scene, const char* take, const char* roll, const char* camera)
{
    // Built anew on each call, so no image path of an earlier vcard_slate_image is carried along.
    // A null text counts as an empty one.
    SlateContent slate;
    slate.shown = true;
    slate.scene = QString::fromUtf8(scene ? scene : "");
    slate.take = QString::fromUtf8(take ? take : "");
    slate.roll = QString::fromUtf8(roll ? roll : "");
    slate.camera = QString::fromUtf8(camera ? camera : "");
    return withDevice(id, [&](VirtualInput& d) { d.setSlate(slate); });
}

VCARD_EXPORT int vcard_slate_image(int id, const char* imagePath)
{
    if (!imagePath) {
        return -1;
    }
    SlateContent slate;
    slate.shown = true;
    slate.imagePath = QString::fromUtf8(imagePath);
    return withDevice(id, [&](VirtualInput& d) { d.setSlate(slate); });
}

VCARD_EXPORT int vcard_slate_off(int id)
{
    return withDevice(id, [&](VirtualInput& d) { d.setSlate({}); });
}

VCARD_EXPORT int vcard_set_stepped(int id, int stepped)
{
    return withDevice(id, [&](VirtualInput& d) { d.setStepped(stepped != 0); });
}

VCARD_EXPORT int vcard_step(int id, int count)
{
    // Stays -1 when no device has the id; otherwise step's own count replaces it, so 0 (nothing
    // delivered) and -1 (unknown id) remain distinct.
    int delivered = -1;
    withDevice(id, [&](VirtualInput& d) { delivered = d.step(count); });
    return delivered;
}

VCARD_EXPORT int vcard_counters(int id, VCardCounters* counters)
{
    if (!counters) {
        return -1;
    }
    // The caller gets a copy taken at this moment. With an unknown id the lambda does not run and
    // the struct keeps its old content.
    return withDevice(id, [&](VirtualInput& d) { *counters = d.counters(); });
}

VCARD_EXPORT int vcard_input_state(int id, VCardInputState* state)
{
    if (!state) {
        return -1;
    }
    return withDevice(id, [&](VirtualInput& d) { *state = d.state(); });
}

VCARD_EXPORT void* vcard_device_object(int id)
{
    // Does not go through withDevice, since the pointer has to outlive the call. A caller that
    // keeps it must add a reference of its own.
    VirtualInput* device = VirtualSystem::shared().device(id);
    return device ? device->deckLink() : nullptr;
}

// The virtual driver's small SDK objects.
#include "VirtualObjects.h"

#include <cstdlib>
#include <cstring>

namespace vcard {
namespace {

using namespace CardSDK;

// Shares ownership of the frame's data, so the bytes GetBytes points to stay valid as long as this
// packet is referenced, even after the frame object has gone.
class AncPacket final : public RefCounted<IDeckLinkAncillaryPacket> {
public:
    AncPacket(std::shared_ptr<const FrameData> frame, size_t index) : m_frame(std::move(frame)), m_index(index) {}
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out) {
            return E_POINTER;
        }
        *out = nullptr;
        if (answer<IDeckLinkAncillaryPacket>(this, iid, IID_IDeckLinkAncillaryPacket, out) ||
            answer<IDeckLinkAncillaryPacket>(this, iid, IID_IUnknown, out)) {
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    HRESULT GetBytes(uint32_t format, const void** data, uint32_t* size) override
    {
        if (format != kAncillaryFormatUInt8) {
            return E_INVALIDARG;
        }
        const AncData& packet = m_frame->packets[m_index];
        // Either output may be null when the caller wants only the other one.
        if (data) {
            *data = packet.bytes.data();
        }
        if (size) {
            *size = uint32_t(packet.bytes.size());
        }
        return S_OK;
    }
    uint8_t GetDID() override { return m_frame->packets[m_index].did; }
    uint8_t GetSDID() override { return m_frame->packets[m_index].sdid; }
    uint32_t GetLineNumber() override { return m_frame->packets[m_index].line; }
    uint32_t GetDataSpace() override { return m_frame->packets[m_index].space; }

private:
    std::shared_ptr<const FrameData> m_frame;
    size_t m_index;
};

class AncIterator final : public RefCounted<IDeckLinkAncillaryPacketIterator> {
public:
    explicit AncIterator(std::shared_ptr<const FrameData> frame) : m_frame(std::move(frame)) {}
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out) {
            return E_POINTER;
        }
        *out = nullptr;
        if (answer<IDeckLinkAncillaryPacketIterator>(this, iid, IID_IDeckLinkAncillaryPacketIterator, out)) {
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    // Each packet handed out carries one reference that the caller releases. With two packets, the
    // first two calls return S_OK, and each later call returns S_FALSE with a null packet.
    HRESULT Next(IDeckLinkAncillaryPacket** packet) override
    {
        if (!packet) {
            return E_POINTER;
        }
        if (m_next >= m_frame->packets.size()) {
            *packet = nullptr;
            return S_FALSE;
        }
        *packet = new AncPacket(m_frame, m_next++);
        return S_OK;
    }

private:
    std::shared_ptr<const FrameData> m_frame;
    size_t m_next = 0;
};

} // namespace

// The caller owns the copy and frees it with free(). Null means that the allocation failed.
char* copyText(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    char* copy = static_cast<char*>(std::malloc(size_t(utf8.size()) + 1));
    if (copy) {
        // The extra byte is the terminating zero that QByteArray keeps after its data.
        std::memcpy(copy, utf8.constData(), size_t(utf8.size()) + 1);
    }
    return copy;
}

// Converts a count of 1/fromScale units to 1/toScale units. The product is 128 bits wide because a
// value above about 9.2e9 times 1'000'000'000 no longer fits in 64. A fromScale of zero or less
// returns the value unchanged, which also avoids dividing by zero.
int64_t rescale(int64_t value, int64_t fromScale, int64_t toScale)
{
    if (fromScale <= 0 || fromScale == toScale) {
        return value;
    }
    // Half the divisor added on the side of the sign, then cut towards zero: halves round away from zero.
    const __int128 product = __int128(value) * toScale;
    // For 3 from scale 2 to 1, half is 1 and (3 + 1) / 2 gives 2; for -3, (-3 - 1) / 2 gives -2.
    const __int128 half = fromScale / 2;
    return int64_t((product < 0 ? product - half : product + half) / fromScale);
}

// The table is built on first use and does not change afterwards, so pointers into it stay valid
// while the program runs. The last two numbers of a row are frameDuration and timeScale: 24000 /
// 1001 is about 23.976 frames per second.
const std::vector<VideoMode>& videoModes()
{
    static const std::vector<VideoMode> modes = {
        {kMode1080p2398, "1080p23.98", 1920, 1080, 1001, 24000}, {kMode1080p24, "1080p24", 1920, 1080, 1000, 24000},
        {kMode1080p25, "1080p25", 1920, 1080, 1000, 25000},      {kMode1080p2997, "1080p29.97", 1920, 1080, 1001, 30000},
        {kMode1080p30, "1080p30", 1920, 1080, 1000, 30000},      {kMode1080p50, "1080p50", 1920, 1080, 1000, 50000},
        {kMode1080p5994, "1080p59.94", 1920, 1080, 1001, 60000}, {kMode1080p60, "1080p60", 1920, 1080, 1000, 60000},
        {kMode2160p2398, "2160p23.98", 3840, 2160, 1001, 24000}, {kMode2160p24, "2160p24", 3840, 2160, 1000, 24000},
        {kMode2160p25, "2160p25", 3840, 2160, 1000, 25000},      {kMode2160p2997, "2160p29.97", 3840, 2160, 1001, 30000},
        {kMode2160p30, "2160p30", 3840, 2160, 1000, 30000},      {kMode2160p50, "2160p50", 3840, 2160, 1000, 50000},
        {kMode2160p5994, "2160p59.94", 3840, 2160, 1001, 60000}, {kMode2160p60, "2160p60", 3840, 2160, 1000, 60000},
    };
    return modes;
}

// Returns a pointer into the shared table, which the caller must not free, or null for an unknown
// code.
const VideoMode* modeByCode(uint32_t code)
{
    for (const VideoMode& mode : videoModes()) {
        if (mode.code == code) {
            return &mode;
        }
    }
    return nullptr;
}

// The name must match exactly, case included: "1080p25" is found, "1080P25" gives null.
const VideoMode* modeByName(const QString& name)
{
    for (const VideoMode& mode : videoModes()) {
        if (name == QLatin1String(mode.name)) {
            return &mode;
        }
    }
    return nullptr;
}

HRESULT DisplayMode::QueryInterface(REFIID iid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    *out = nullptr;
    if (answer<IDeckLinkDisplayMode>(this, iid, IID_IDeckLinkDisplayMode, out) ||
        answer<IDeckLinkDisplayMode>(this, iid, IID_IUnknown, out)) {
        return S_OK;
    }
    return E_NOINTERFACE;
}

// The caller receives its own copy of the text and must free it; the copy does not depend on this
// object's lifetime.
HRESULT DisplayMode::GetName(const char** name)
{
    if (!name) {
        return E_POINTER;
    }
    *name = copyText(QString::fromLatin1(m_mode.name));
    return *name ? S_OK : E_OUTOFMEMORY;
}

// Both outputs are required, and neither is written if one is missing. The rate is timeScale /
// frameDuration.
HRESULT DisplayMode::GetFrameRate(int64_t* frameDuration, int64_t* timeScale)
{
    if (!frameDuration || !timeScale) {
        return E_POINTER;
    }
    *frameDuration = m_mode.frameDuration;
    *timeScale = m_mode.timeScale;
    return S_OK;
}

HRESULT Timecode::QueryInterface(REFIID iid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    *out = nullptr;
    if (answer<IDeckLinkTimecode>(this, iid, IID_IDeckLinkTimecode, out) ||
        answer<IDeckLinkTimecode>(this, iid, IID_IUnknown, out)) {
        return S_OK;
    }
    return E_NOINTERFACE;
}

// All four pointers are checked before the first write, so a failed call leaves the caller's
// values alone.
HRESULT Timecode::GetComponents(uint8_t* hours, uint8_t* minutes, uint8_t* seconds, uint8_t* frames)
{
    if (!hours || !minutes || !seconds || !frames) {
        return E_POINTER;
    }
    *hours = m_value.hours;
    *minutes = m_value.minutes;
    *seconds = m_value.seconds;
    *frames = m_value.frames;
    return S_OK;
}

HRESULT Timecode::GetTimecodeUserBits(uint32_t* userBits)
{
    if (!userBits) {
        return E_POINTER;
    }
    *userBits = m_value.userBits;
    return S_OK;
}

HRESULT VideoFrame::QueryInterface(REFIID iid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    *out = nullptr;
    // IUnknown is answered through the first interface, so asking for it gives the same pointer
    // each time although the object has several bases. COM compares objects by that pointer.
    if (answer<IDeckLinkVideoInputFrame>(this, iid, IID_IDeckLinkVideoInputFrame, out) ||
        answer<IDeckLinkVideoInputFrame>(this, iid, IID_IUnknown, out) ||
        answer<IDeckLinkVideoBuffer>(this, iid, IID_IDeckLinkVideoBuffer, out) ||
        answer<IDeckLinkVideoFrameAncillaryPackets>(this, iid, IID_IDeckLinkVideoFrameAncillaryPackets, out)) {
        return S_OK;
    }
    return E_NOINTERFACE;
}

// Time and duration are stored in the mode's own scale and converted on request: a duration of
// 1001 at 24000 asked for at 48000 gives 2002. Each is rounded separately, so in a coarse scale
// the sum of durations can drift from the frame times.
HRESULT VideoFrame::GetStreamTime(int64_t* frameTime, int64_t* frameDuration, int64_t timeScale)
{
    if (!frameTime || !frameDuration) {
        return E_POINTER;
    }
    if (timeScale <= 0) {
        return E_INVALIDARG;
    }
    *frameTime = rescale(m_data->streamTime, m_data->timeScale, timeScale);
    *frameDuration = rescale(m_data->frameDuration, m_data->timeScale, timeScale);
    return S_OK;
}

// Both formats yield the same stored value; the two flags only decide which of them is answered. A
// format not carried, or any other format, returns S_FALSE with a null timecode. A returned
// timecode holds its own copy and one reference for the caller.
HRESULT VideoFrame::GetTimecode(uint32_t format, IDeckLinkTimecode** timecode)
{
    if (!timecode) {
        return E_POINTER;
    }
    *timecode = nullptr;
    const bool present = (format == kTimecodeRP188Any && m_data->hasRP188) || (format == kTimecodeVITC && m_data->hasVITC);
    if (!present) {
        return S_FALSE;
    }
    *timecode = new Timecode(m_data->timecode);
    return S_OK;
}

HRESULT VideoFrame::StartAccess(uint32_t accessFlags)
{
    if (accessFlags & kBufferAccessWrite) {
        return E_ACCESSDENIED; // captured frames are read-only
    }
    // A count rather than a flag, so nested accesses work: the bytes stay reachable until the last
    // EndAccess.
    m_accessCount.fetch_add(1);
    return S_OK;
}

HRESULT VideoFrame::EndAccess(uint32_t)
{
    // An EndAccess without an open access is refused, so that it does not cancel a later
    // StartAccess.
    if (m_accessCount.load() <= 0) {
        return E_UNEXPECTED;
    }
    m_accessCount.fetch_sub(1);
    return S_OK;
}

HRESULT VideoFrame::GetBytes(void** buffer)
{
    if (!buffer) {
        return E_POINTER;
    }
    // Bytes only inside StartAccess/EndAccess, as on a card whose buffers may live in device memory.
    if (m_accessCount.load() <= 0) {
        *buffer = nullptr;
        return E_ACCESSDENIED;
    }
    *buffer = m_data->bytes;
    return S_OK;
}

// The iterator shares the frame's data and can be used after the frame object is released. A frame
// without packets still gets an iterator, whose first Next returns S_FALSE.
HRESULT VideoFrame::GetPacketIterator(IDeckLinkAncillaryPacketIterator** iterator)
{
    if (!iterator) {
        return E_POINTER;
    }
    *iterator = new AncIterator(m_data);
    return S_OK;
}

// Searches in stored order, so of several packets with the same DID and SDID only the first is
// found here; the iterator reaches the others. No match returns S_FALSE, which is a success code,
// so callers must check the packet pointer.
HRESULT VideoFrame::GetFirstPacketByID(uint8_t did, uint8_t sdid, IDeckLinkAncillaryPacket** packet)
{
    if (!packet) {
        return E_POINTER;
    }
    *packet = nullptr;
    for (size_t i = 0; i < m_data->packets.size(); ++i) {
        if (m_data->packets[i].did == did && m_data->packets[i].sdid == sdid) {
            *packet = new AncPacket(m_data, i);
            return S_OK;
        }
    }
    return S_FALSE;
}

HRESULT AudioPacket::QueryInterface(REFIID iid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    *out = nullptr;
    if (answer<IDeckLinkAudioInputPacket>(this, iid, IID_IDeckLinkAudioInputPacket, out) ||
        answer<IDeckLinkAudioInputPacket>(this, iid, IID_IUnknown, out)) {
        return S_OK;
    }
    return E_NOINTERFACE;
}

HRESULT AudioPacket::GetBytes(void** buffer)
{
    if (!buffer) {
        return E_POINTER;
    }
    *buffer = const_cast<int16_t*>(m_samples);
    return S_OK;
}

// The time is held in 48 kHz sample frames: 1920 asked for in a scale of 25000 gives 1000, one
// frame of 1080p25.
HRESULT AudioPacket::GetPacketTime(int64_t* packetTime, int64_t timeScale)
{
    if (!packetTime) {
        return E_POINTER;
    }
    if (timeScale <= 0) {
        return E_INVALIDARG;
    }
    *packetTime = rescale(m_packetTime, 48000, timeScale);
    return S_OK;
}

} // namespace vcard

// The virtual driver's small SDK objects: display modes, timecodes, frames with their bytes and packets,
// audio packets, and a reference-counting base they share.
#pragma once

#include "card/CardSDK.h"

#include <QString>

#include <atomic>
#include <memory>
#include <vector>

namespace vcard {

// Implements AddRef and Release once for all the listed interfaces, so a reference taken through
// one keeps the whole object alive. A new object starts with one reference that belongs to its
// creator, which is why deliver calls Release after the callback: a receiver that wants to keep
// the frame must AddRef it.
template <typename... Interfaces>
class RefCounted : public Interfaces... {
public:
    ULONG AddRef() override { return m_refs.fetch_add(1) + 1; }
    ULONG Release() override
    {
        // The result is kept in a local because, once this reference is gone, another thread may
        // delete the object, so no member can be read after this line.
        const ULONG count = m_refs.fetch_sub(1) - 1;
        if (count == 0) {
            delete this;
        }
        return count;
    }

protected:
    // Protected, so that objects end through Release and not by a delete on this base.
    virtual ~RefCounted() = default;

private:
    std::atomic<ULONG> m_refs{1};
};

// Hands out *out with one reference when iid is one of the object's interfaces.
template <typename Interface, typename Object>
bool answer(Object* object, REFIID asked, REFIID iid, void** out)
{
    // The cast selects the base that belongs to the interface. With several interfaces their
    // addresses differ, and storing the plain object pointer in a void* would give the caller the
    // wrong one.
    if (asked == iid) {
        *out = static_cast<Interface*>(object);
        object->AddRef();
        return true;
    }
    return false;
}

char* copyText(const QString& text); // malloc'ed UTF-8, as the SDK hands out texts

// A default-made mode is invalid, and periodOf and nominalRate both handle that case. One frame
// lasts frameDuration / timeScale seconds.
struct VideoMode {
    uint32_t code = 0;
    // Not owned: the text must outlive the mode and its copies, as the literals in videoModes do.
    const char* name = ""; // "1080p23.98"
    int width = 0;
    int height = 0;
    int64_t frameDuration = 0;
    int64_t timeScale = 0;

    bool isValid() const { return width > 0 && height > 0 && frameDuration > 0 && timeScale > 0; }
    // Rounds to the nearest whole rate: 30000 / 1001 becomes (30000 + 500) / 1001 = 30, and 24000
    // / 1001 becomes 24. An invalid mode gives 0, so check before dividing by it.
    int nominalRate() const { return isValid() ? int((timeScale + frameDuration / 2) / frameDuration) : 0; }
    // The name is left out; comparing the two pointers would compare addresses, not text.
    friend bool operator==(const VideoMode& a, const VideoMode& b)
    {
        return a.code == b.code && a.width == b.width && a.height == b.height &&
               a.frameDuration == b.frameDuration && a.timeScale == b.timeScale;
    }
};

const std::vector<VideoMode>& videoModes();
const VideoMode* modeByCode(uint32_t code);
const VideoMode* modeByName(const QString& name);

// Holds its own copy of the mode, so a receiver can keep it while the camera changes format again.
class DisplayMode final : public RefCounted<IDeckLinkDisplayMode> {
public:
    explicit DisplayMode(const VideoMode& mode) : m_mode(mode) {}
    HRESULT QueryInterface(REFIID iid, void** out) override;
    HRESULT GetName(const char** name) override;
    uint32_t GetDisplayMode() override { return m_mode.code; }
    long GetWidth() override { return m_mode.width; }
    long GetHeight() override { return m_mode.height; }
    HRESULT GetFrameRate(int64_t* frameDuration, int64_t* timeScale) override;

private:
    VideoMode m_mode;
};

struct TimecodeValue {
    uint8_t hours = 0, minutes = 0, seconds = 0, frames = 0;
    uint32_t flags = 0;
    uint32_t userBits = 0;
};

class Timecode final : public RefCounted<IDeckLinkTimecode> {
public:
    explicit Timecode(const TimecodeValue& value) : m_value(value) {}
    HRESULT QueryInterface(REFIID iid, void** out) override;
    HRESULT GetComponents(uint8_t* hours, uint8_t* minutes, uint8_t* seconds, uint8_t* frames) override;
    uint32_t GetFlags() override { return m_value.flags; }
    HRESULT GetTimecodeUserBits(uint32_t* userBits) override;

private:
    TimecodeValue m_value;
};

struct AncData {
    uint8_t did = 0;
    uint8_t sdid = 0;
    uint32_t line = 9;
    uint32_t space = CardSDK::kAncillarySpaceVANC;
    std::vector<uint8_t> bytes;
};

// Everything one captured frame carries. The bytes are the picture renderer's buffer: valid until the
// next frame of the same input, so a receiver copies them during the notification.
struct FrameData {
    int width = 0;
    int height = 0;
    long rowBytes = 0;
    uint8_t* bytes = nullptr;
    uint32_t flags = 0;
    int64_t streamTime = 0;
    int64_t frameDuration = 0;
    int64_t timeScale = 0;
    // These two decide which formats GetTimecode answers. With neither set, timecode is not handed
    // out and countDelivered records -1 for each part.
    bool hasRP188 = false;
    bool hasVITC = false;
    TimecodeValue timecode;
    std::vector<AncData> packets;
};

// A thin view of one FrameData, which is shared and constant. Keeping a reference keeps the times,
// timecode and packets, but not the picture, as the bytes pointer is not owned.
class VideoFrame final
    : public RefCounted<IDeckLinkVideoInputFrame, IDeckLinkVideoBuffer, IDeckLinkVideoFrameAncillaryPackets> {
public:
    explicit VideoFrame(std::shared_ptr<const FrameData> data) : m_data(std::move(data)) {}
    HRESULT QueryInterface(REFIID iid, void** out) override;
    long GetWidth() override { return m_data->width; }
    long GetHeight() override { return m_data->height; }
    long GetRowBytes() override { return m_data->rowBytes; }
    uint32_t GetPixelFormat() override { return CardSDK::kPixelFormat8BitYUV; }
    uint32_t GetFlags() override { return m_data->flags; }
    HRESULT GetStreamTime(int64_t* frameTime, int64_t* frameDuration, int64_t timeScale) override;
    HRESULT GetTimecode(uint32_t format, IDeckLinkTimecode** timecode) override;
    HRESULT StartAccess(uint32_t accessFlags) override;
    HRESULT EndAccess(uint32_t accessFlags) override;
    HRESULT GetBytes(void** buffer) override;
    HRESULT GetPacketIterator(IDeckLinkAncillaryPacketIterator** iterator) override;
    HRESULT GetFirstPacketByID(uint8_t did, uint8_t sdid, IDeckLinkAncillaryPacket** packet) override;

private:
    std::shared_ptr<const FrameData> m_data;
    // Open StartAccess calls; GetBytes refuses while it is zero. Atomic, as a receiver may use the
    // frame from several threads.
    std::atomic<int> m_accessCount{0};
};

class AudioPacket final : public RefCounted<IDeckLinkAudioInputPacket> {
public:
    // packetTime48k counts sample frames at 48 kHz, whatever scale GetPacketTime is later asked
    // for. The samples are borrowed, so holding a reference to the packet does not keep them.
    AudioPacket(const int16_t* samples, long frameCount, int64_t packetTime48k)
        : m_samples(samples), m_frameCount(frameCount), m_packetTime(packetTime48k) {}
    HRESULT QueryInterface(REFIID iid, void** out) override;
    long GetSampleFrameCount() override { return m_frameCount; }
    HRESULT GetBytes(void** buffer) override;
    HRESULT GetPacketTime(int64_t* packetTime, int64_t timeScale) override;

private:
    const int16_t* m_samples; // the input's audio buffer, valid for the notification
    long m_frameCount;
    int64_t m_packetTime;
};

int64_t rescale(int64_t value, int64_t fromScale, int64_t toScale); // rounded half away from zero

} // namespace vcard

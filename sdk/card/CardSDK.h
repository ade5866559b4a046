// Our own declaration of the capture-card SDK the bridge talks to: COM-style reference-counted interfaces,
// their identifiers, four-character codes and result codes. A card driver library implements them and
// exports the three factories at the end of this file; the bridge never sees anything else of a driver.
//
// Contract shared by every interface below:
// - AddRef/Release change the count atomically and return the new count; Release deletes at 0.
// - QueryInterface clears *out and answers E_NOINTERFACE for an interface the object does not offer;
//   a pointer it hands out carries one reference that the caller releases.
// - A method that hands out a text (GetDisplayName, GetString, GetName) allocates it with malloc;
//   the caller frees it with free().
// - Methods never throw; they report through their HRESULT.
#pragma once

#include <cstddef>
#include <cstdint>

using HRESULT = int32_t;
using ULONG = uint32_t;

// An interface identifier: the 16 bytes of a UUID, in the order the UUID is written.
struct REFIID {
    uint8_t bytes[16];

    friend constexpr bool operator==(const REFIID& a, const REFIID& b)
    {
        for (int i = 0; i < 16; ++i) {
            if (a.bytes[i] != b.bytes[i]) {
                return false;
            }
        }
        return true;
    }
};

namespace CardSDK {

// "6A515F8A-FBCE-4853-B0F7-2A09DB1ECA0B" → bytes; a malformed text fails to compile where constexpr.
constexpr REFIID iidFromText(const char (&text)[37])
{
    auto nibble = [](char c) -> uint8_t {
        if (c >= '0' && c <= '9') return uint8_t(c - '0');
        if (c >= 'A' && c <= 'F') return uint8_t(c - 'A' + 10);
        if (c >= 'a' && c <= 'f') return uint8_t(c - 'a' + 10);
        throw "not a hexadecimal digit";
    };
    REFIID iid{};
    int out = 0;
    for (int i = 0; i < 36 && out < 16;) {
        if (text[i] == '-') {
            ++i;
            continue;
        }
        iid.bytes[out++] = uint8_t(nibble(text[i]) << 4 | nibble(text[i + 1]));
        i += 2;
    }
    return iid;
}

constexpr uint32_t fourCC(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 |
           uint32_t(uint8_t(code[3]));
}

// Result codes.
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;                         // no more items (iterators)
inline constexpr HRESULT E_UNEXPECTED = int32_t(0x8000FFFF);  // called in the wrong state
inline constexpr HRESULT E_NOTIMPL = int32_t(0x80000001);
inline constexpr HRESULT E_OUTOFMEMORY = int32_t(0x80000002);
inline constexpr HRESULT E_INVALIDARG = int32_t(0x80000003);
inline constexpr HRESULT E_NOINTERFACE = int32_t(0x80000004);
inline constexpr HRESULT E_POINTER = int32_t(0x80000005);
inline constexpr HRESULT E_FAIL = int32_t(0x80004005);
inline constexpr HRESULT E_ACCESSDENIED = int32_t(0x80070005); // the input is in use (already enabled)

constexpr bool succeeded(HRESULT result) { return result >= 0; }

// Interface identifiers.
inline constexpr REFIID IID_IUnknown = iidFromText("00000000-0000-0000-C000-000000000046");
inline constexpr REFIID IID_IDeckLink = iidFromText("C418FBDD-0587-48ED-8FE5-640F0A14AF91");
inline constexpr REFIID IID_IDeckLinkInput = iidFromText("6A515F8A-FBCE-4853-B0F7-2A09DB1ECA0B");
inline constexpr REFIID IID_IDeckLinkOutput = iidFromText("5F227C95-39D7-46C7-8B7D-9C81795FBBE4");
inline constexpr REFIID IID_IDeckLinkProfileAttributes = iidFromText("F47551D7-AD22-47AF-BCFD-6BE88AA879D9");
inline constexpr REFIID IID_IDeckLinkConfiguration = iidFromText("5A68FFD4-1C12-4EDE-A6D2-45451D385FC1");
inline constexpr REFIID IID_IDeckLinkVideoFrameAncillaryPackets =
    iidFromText("8A72D630-8070-4D05-8A93-E60C40EE088A");
inline constexpr REFIID IID_IDeckLinkVideoBuffer = iidFromText("81F03D70-DE13-4B17-873A-C8AC9689C682");
inline constexpr REFIID IID_IDeckLinkDiscovery = iidFromText("2E7A9E3C-5C15-4A0A-9D51-7B1B32E4E1A0");
inline constexpr REFIID IID_IDeckLinkDeviceNotificationCallback =
    iidFromText("6B9D1E5B-3C2A-4F0E-8E63-2B6F1C9D4A11");
inline constexpr REFIID IID_IDeckLinkInputCallback = iidFromText("A4C3E1F2-7D5B-4E8A-9F60-1B2C3D4E5F61");
inline constexpr REFIID IID_IDeckLinkDisplayMode = iidFromText("3F0B9D7C-8A61-4C25-B1E4-5D2A6F7E8C92");
inline constexpr REFIID IID_IDeckLinkVideoInputFrame = iidFromText("9E4A2B6D-1C7F-4A83-8D5E-0F3B6C2A7D14");
inline constexpr REFIID IID_IDeckLinkTimecode = iidFromText("D2E5F8A1-4B7C-4E9D-A3F6-7C1B8E2D5A36");
inline constexpr REFIID IID_IDeckLinkAudioInputPacket = iidFromText("B7C1D4E8-2F5A-4C6B-9E3D-8A1F4B7C2E59");
inline constexpr REFIID IID_IDeckLinkAncillaryPacket = iidFromText("C5E8A2D1-6B3F-4A7C-8D9E-2F1A5B8C3D47");
inline constexpr REFIID IID_IDeckLinkAncillaryPacketIterator =
    iidFromText("E1A4B7C2-9D5E-4F8A-B6C3-4D7E1A2B5C98");
inline constexpr REFIID IID_IDeckLinkIterator = iidFromText("F6B2C9E4-3A1D-4B5E-8C7F-9A2D6E1B4C73");
inline constexpr REFIID IID_IDeckLinkAPIInformation = iidFromText("A8D3E6F1-5C2B-4D9A-B7E4-1C6F3A8D2B05");

// IDeckLinkInput identifiers of three earlier SDK generations, asked in this order when a device does not
// offer the current one: a driver that answers one of them is too old for this application.
inline constexpr REFIID kLegacyInputIIDs[3] = {
    iidFromText("4095DB82-E294-4B8C-AAA8-3B9E80C49336"),
    iidFromText("C21CDB6E-F414-46E4-A636-80A566E0ED37"),
    iidFromText("9434C6E4-B15D-4B1C-979E-661E3DDCB4B9"),
};

// Display modes (four-character codes): 1080p and 2160p at the usual progressive rates.
inline constexpr uint32_t kMode1080p2398 = fourCC("23ps");
inline constexpr uint32_t kMode1080p24 = fourCC("24ps");
inline constexpr uint32_t kMode1080p25 = fourCC("25ps");
inline constexpr uint32_t kMode1080p2997 = fourCC("29ps");
inline constexpr uint32_t kMode1080p30 = fourCC("30ps");
inline constexpr uint32_t kMode1080p50 = fourCC("50ps");
inline constexpr uint32_t kMode1080p5994 = fourCC("59ps");
inline constexpr uint32_t kMode1080p60 = fourCC("60ps");
inline constexpr uint32_t kMode2160p2398 = fourCC("u23p");
inline constexpr uint32_t kMode2160p24 = fourCC("u24p");
inline constexpr uint32_t kMode2160p25 = fourCC("u25p");
inline constexpr uint32_t kMode2160p2997 = fourCC("u29p");
inline constexpr uint32_t kMode2160p30 = fourCC("u30p");
inline constexpr uint32_t kMode2160p50 = fourCC("u50p");
inline constexpr uint32_t kMode2160p5994 = fourCC("u59p");
inline constexpr uint32_t kMode2160p60 = fourCC("u60p");

// Pixel formats.
inline constexpr uint32_t kPixelFormat8BitYUV = fourCC("2vuy"); // 8-bit 4:2:2 as U Y V Y

// EnableVideoInput flags.
inline constexpr uint32_t kVideoInputFlagDefault = 0;
inline constexpr uint32_t kVideoInputEnableFormatDetection = 1;

// VideoInputFormatChanged events (bit set) and detected signal flags.
inline constexpr uint32_t kFormatChangedDisplayMode = 1 << 0;
inline constexpr uint32_t kFormatChangedFieldDominance = 1 << 1;
inline constexpr uint32_t kFormatChangedColorspace = 1 << 2;
inline constexpr uint32_t kDetectedYCbCr422 = 1 << 0;
inline constexpr uint32_t kDetectedRGB444 = 1 << 1;

// Video frame flags.
inline constexpr uint32_t kFrameFlagDefault = 0;
inline constexpr uint32_t kFrameHasNoInputSource = 0x80000000u;

// Video buffer access flags.
inline constexpr uint32_t kBufferAccessRead = 1;
inline constexpr uint32_t kBufferAccessWrite = 2;

// Timecode formats asked of a frame, and timecode flags.
inline constexpr uint32_t kTimecodeRP188Any = fourCC("rp18");
inline constexpr uint32_t kTimecodeVITC = fourCC("vitc");
inline constexpr uint32_t kTimecodeFlagDropFrame = 1 << 0;
inline constexpr uint32_t kTimecodeFlagRecordingTriggered = 1 << 4; // the camera is recording

// Audio.
inline constexpr uint32_t kAudioSampleRate48kHz = 48000;
inline constexpr uint32_t kAudioSampleType16BitInteger = 16;

// Ancillary packets: byte format and data spaces.
inline constexpr uint32_t kAncillaryFormatUInt8 = fourCC("ui08");
inline constexpr uint32_t kAncillarySpaceVANC = fourCC("vanc");
inline constexpr uint32_t kAncillarySpaceHANC = fourCC("hanc");

// Profile attributes.
inline constexpr uint32_t kAttrVideoInputConnections = fourCC("vicn"); // integer: bit set of connections
inline constexpr uint32_t kAttrSupportsInputFormatDetection = fourCC("infd");
inline constexpr uint32_t kAttrSupportsHANCInput = fourCC("dshi");
inline constexpr int64_t kConnectionBitSDI = 1 << 0;
inline constexpr int64_t kConnectionBitHDMI = 1 << 1;

// Configuration items.
inline constexpr uint32_t kConfigVideoInputConnection = fourCC("vicn"); // integer: one connection value
inline constexpr uint32_t kConfigHANCInputFilter1 = fourCC("hif1");    // integer: DID << 8 | SDID
inline constexpr int64_t kConnectionValueSDI = 1;
inline constexpr int64_t kConnectionValueHDMI = 2;

// API information items.
inline constexpr uint32_t kAPIInfoVersion = fourCC("vers"); // text: the API version, e.g. "16.0"

} // namespace CardSDK

class IUnknown {
public:
    virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

class IDeckLinkDisplayMode : public IUnknown {
public:
    virtual HRESULT GetName(const char** name) = 0;
    virtual uint32_t GetDisplayMode() = 0;
    virtual long GetWidth() = 0;
    virtual long GetHeight() = 0;
    virtual HRESULT GetFrameRate(int64_t* frameDuration, int64_t* timeScale) = 0;
};

class IDeckLinkTimecode : public IUnknown {
public:
    virtual HRESULT GetComponents(uint8_t* hours, uint8_t* minutes, uint8_t* seconds, uint8_t* frames) = 0;
    virtual uint32_t GetFlags() = 0; // kTimecodeFlag…
    virtual HRESULT GetTimecodeUserBits(uint32_t* userBits) = 0;
};

// A frame's video bytes. Bytes are valid between StartAccess and EndAccess.
class IDeckLinkVideoBuffer : public IUnknown {
public:
    virtual HRESULT StartAccess(uint32_t accessFlags) = 0;
    virtual HRESULT EndAccess(uint32_t accessFlags) = 0;
    virtual HRESULT GetBytes(void** buffer) = 0;
};

// One captured frame. Valid for the notification that hands it out; its bytes come through
// QueryInterface(IID_IDeckLinkVideoBuffer) and its packets through IID_IDeckLinkVideoFrameAncillaryPackets.
class IDeckLinkVideoInputFrame : public IUnknown {
public:
    virtual long GetWidth() = 0;
    virtual long GetHeight() = 0;
    virtual long GetRowBytes() = 0;
    virtual uint32_t GetPixelFormat() = 0;
    virtual uint32_t GetFlags() = 0; // kFrameHasNoInputSource…
    // The frame's time and duration since StartStreams, in units of timeScale (> 0).
    virtual HRESULT GetStreamTime(int64_t* frameTime, int64_t* frameDuration, int64_t timeScale) = 0;
    // S_OK with a timecode, or S_FALSE and *timecode null when the frame carries none of that format.
    virtual HRESULT GetTimecode(uint32_t format, IDeckLinkTimecode** timecode) = 0;
};

class IDeckLinkAncillaryPacket : public IUnknown {
public:
    // The user data words in the given format; valid while the packet is referenced.
    virtual HRESULT GetBytes(uint32_t format, const void** data, uint32_t* size) = 0;
    virtual uint8_t GetDID() = 0;
    virtual uint8_t GetSDID() = 0;
    virtual uint32_t GetLineNumber() = 0;
    virtual uint32_t GetDataSpace() = 0; // kAncillarySpaceVANC or kAncillarySpaceHANC
};

class IDeckLinkAncillaryPacketIterator : public IUnknown {
public:
    // S_OK with the next packet, or S_FALSE and null at the end.
    virtual HRESULT Next(IDeckLinkAncillaryPacket** packet) = 0;
};

class IDeckLinkVideoFrameAncillaryPackets : public IUnknown {
public:
    virtual HRESULT GetPacketIterator(IDeckLinkAncillaryPacketIterator** iterator) = 0;
    virtual HRESULT GetFirstPacketByID(uint8_t did, uint8_t sdid, IDeckLinkAncillaryPacket** packet) = 0;
};

class IDeckLinkAudioInputPacket : public IUnknown {
public:
    virtual long GetSampleFrameCount() = 0;
    virtual HRESULT GetBytes(void** buffer) = 0; // interleaved samples as enabled
    virtual HRESULT GetPacketTime(int64_t* packetTime, int64_t timeScale) = 0;
};

// Receives an input's notifications, all on the input's capture thread, one at a time.
class IDeckLinkInputCallback : public IUnknown {
public:
    virtual HRESULT VideoInputFormatChanged(uint32_t events, IDeckLinkDisplayMode* newMode,
                                            uint32_t detectedSignalFlags) = 0;
    // Either argument may be null. Both are valid for the call only (AddRef to keep them).
    virtual HRESULT VideoInputFrameArrived(IDeckLinkVideoInputFrame* videoFrame,
                                           IDeckLinkAudioInputPacket* audioPacket) = 0;
};

class IDeckLinkInput : public IUnknown {
public:
    // Installs (or with null removes) the callback; the input holds one reference while installed.
    virtual HRESULT SetCallback(IDeckLinkInputCallback* callback) = 0;
    // E_ACCESSDENIED when already enabled; E_INVALIDARG for an unknown mode or format.
    virtual HRESULT EnableVideoInput(uint32_t displayMode, uint32_t pixelFormat, uint32_t flags) = 0;
    virtual HRESULT DisableVideoInput() = 0;
    virtual HRESULT EnableAudioInput(uint32_t sampleRate, uint32_t sampleType, uint32_t channelCount) = 0;
    virtual HRESULT DisableAudioInput() = 0;
    virtual HRESULT GetDisplayMode(uint32_t displayMode, IDeckLinkDisplayMode** mode) = 0;
    // StartStreams begins delivery (or resumes after PauseStreams). StopStreams returns when no
    // notification runs any more, except when called from the callback itself.
    virtual HRESULT StartStreams() = 0;
    virtual HRESULT StopStreams() = 0;
    virtual HRESULT PauseStreams() = 0;
    virtual HRESULT FlushStreams() = 0;
};

// Offered only by cards that can play out; the bridge only asks whether it is there.
class IDeckLinkOutput : public IUnknown {};

class IDeckLinkProfileAttributes : public IUnknown {
public:
    virtual HRESULT GetFlag(uint32_t attribute, bool* value) = 0;
    virtual HRESULT GetInt(uint32_t attribute, int64_t* value) = 0;
};

class IDeckLinkConfiguration : public IUnknown {
public:
    virtual HRESULT SetInt(uint32_t item, int64_t value) = 0;
    virtual HRESULT GetInt(uint32_t item, int64_t* value) = 0;
};

// One device (one capture input of a card).
class IDeckLink : public IUnknown {
public:
    virtual HRESULT GetDisplayName(const char** name) = 0;
};

class IDeckLinkIterator : public IUnknown {
public:
    virtual HRESULT Next(IDeckLink** device) = 0; // S_FALSE and null at the end
};

class IDeckLinkAPIInformation : public IUnknown {
public:
    virtual HRESULT GetString(uint32_t item, const char** value) = 0;
};

// Arrivals and removals, on the driver's notification thread. A removal passes the same device object
// as its arrival. Devices present when notifications are installed arrive at once.
class IDeckLinkDeviceNotificationCallback : public IUnknown {
public:
    virtual HRESULT DeckLinkDeviceArrived(IDeckLink* device) = 0;
    virtual HRESULT DeckLinkDeviceRemoved(IDeckLink* device) = 0;
};

class IDeckLinkDiscovery : public IUnknown {
public:
    virtual HRESULT InstallDeviceNotifications(IDeckLinkDeviceNotificationCallback* callback) = 0;
    // Returns when no notification runs any more (except when called from a notification).
    virtual HRESULT UninstallDeviceNotifications() = 0;
};

// The factories a driver library exports with C linkage. Each returns an object with one reference, or
// null when the driver cannot give one.
extern "C" {
using CreateDeckLinkIteratorInstanceFn = IDeckLinkIterator* (*)();
using CreateDeckLinkAPIInformationInstanceFn = IDeckLinkAPIInformation* (*)();
using CreateDeckLinkDiscoveryInstanceFn = IDeckLinkDiscovery* (*)();
}

namespace CardSDK {
inline constexpr const char* kIteratorFactorySymbol = "CreateDeckLinkIteratorInstance";
inline constexpr const char* kAPIInformationFactorySymbol = "CreateDeckLinkAPIInformationInstance";
inline constexpr const char* kDiscoveryFactorySymbol = "CreateDeckLinkDiscoveryInstance";
} // namespace CardSDK

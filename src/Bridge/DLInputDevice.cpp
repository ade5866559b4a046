// A capture input: the start sequence, format changes, signal loss and the copy of each frame into a
// pooled pixel buffer.
#include "Bridge/DLInputDevice.h"

#include "Bridge/DLCallbacks.h"

#include <QStringLiteral>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Runs one capture input from start to stop and hands its pictures, sound and signal changes to a
// weakly held delegate. create() builds the device, startWithConnection() sets up the card, and
// from then on the driver calls handleFormatChanged() and handleFrameArrived() through DLCallback.
// configureForMode() keeps m_pool and m_currentFormat in step, and copyFrame() relies on both to
// turn a driver frame into a pooled buffer. stop(), a failed start and the destructor go through
// disableInputs(), which reads flags to learn what must be undone.
constexpr uint32_t kStartMode = CardSDK::kMode1080p2398; // every start begins at 1080p 23.98
constexpr int kAudioChannels = 2;
constexpr int kAudioBytesPerSampleFrame = 4; // 2 channels × 16 bit
constexpr int32_t kAudioTimeScale = 48000;
// The shift binds tighter than the or, so the value is 0x524D: DID in the high byte, SDID in the
// low one.
constexpr int64_t kCameraFlagFilter = 0x52 << 8 | 0x4D; // DID 0x52, SDID 0x4D: the camera's recording flag

// Asks for one timecode format and gives nothing when the frame lacks it or its components cannot
// be read. User bits are optional: failing to read them does not discard the timecode.
std::optional<DLTimecode> readTimecode(IDeckLinkVideoInputFrame* frame, uint32_t format)
{
    ComPtr<IDeckLinkTimecode> timecode;
    if (!CardSDK::succeeded(frame->GetTimecode(format, timecode.put())) || !timecode) {
        return std::nullopt;
    }
    DLTimecode value;
    if (!CardSDK::succeeded(timecode->GetComponents(&value.hours, &value.minutes, &value.seconds, &value.frames))) {
        return std::nullopt;
    }
    const uint32_t flags = timecode->GetFlags();
    value.dropFrame = flags & CardSDK::kTimecodeFlagDropFrame;
    value.recordingTriggered = flags & CardSDK::kTimecodeFlagRecordingTriggered;
    uint32_t userBits = 0;
    if (CardSDK::succeeded(timecode->GetTimecodeUserBits(&userBits))) {
        value.userBits = userBits;
    }
    return value;
}

DLAncPackets readAncillary(IDeckLinkVideoInputFrame* frame)
{
    DLAncPackets packets;
    auto ancillary = queryInterface<IDeckLinkVideoFrameAncillaryPackets>(
        frame, CardSDK::IID_IDeckLinkVideoFrameAncillaryPackets);
    if (!ancillary) {
        return packets;
    }
    ComPtr<IDeckLinkAncillaryPacketIterator> iterator;
    if (!CardSDK::succeeded(ancillary->GetPacketIterator(iterator.put())) || !iterator) {
        return packets;
    }
    for (;;) {
        ComPtr<IDeckLinkAncillaryPacket> packet;
        // Compared with S_OK itself, because the end of the list may be reported by S_FALSE, which
        // also counts as success.
        if (iterator->Next(packet.put()) != CardSDK::S_OK || !packet) {
            break;
        }
        const void* data = nullptr;
        uint32_t size = 0;
        if (!CardSDK::succeeded(packet->GetBytes(CardSDK::kAncillaryFormatUInt8, &data, &size)) || !data) {
            // A packet without 8-bit data is passed over; the ones after it are still read.
            continue;
        }
        packets.append({packet->GetDID(), packet->GetSDID(),
                        QByteArray(static_cast<const char*>(data), qsizetype(size))});
    }
    return packets;
}

} // namespace

std::shared_ptr<DLInputDevice> DLInputDevice::create(IDeckLink* deckLink)
{
    if (!deckLink) {
        return nullptr;
    }
    auto input = queryInterface<IDeckLinkInput>(deckLink, CardSDK::IID_IDeckLinkInput);
    if (!input) {
        return nullptr;
    }
    // The device must live in a shared_ptr from the start: startWithConnection() gives the
    // callback weak_from_this(), which would be empty otherwise.
    std::shared_ptr<DLInputDevice> device(new DLInputDevice(ComPtr<IDeckLink>::retain(deckLink), std::move(input)));

    const char* name = nullptr;
    if (CardSDK::succeeded(deckLink->GetDisplayName(&name)) && name) {
        device->m_displayName = QString::fromUtf8(name);
        std::free(const_cast<char*>(name)); // the SDK hands out malloc'ed texts
    }
    if (device->m_displayName.isEmpty()) {
        device->m_displayName = QStringLiteral("DeckLink");
    }

    if (auto attributes = queryInterface<IDeckLinkProfileAttributes>(deckLink, CardSDK::IID_IDeckLinkProfileAttributes)) {
        int64_t connections = 0;
        if (CardSDK::succeeded(attributes->GetInt(CardSDK::kAttrVideoInputConnections, &connections))) {
            device->m_supportsSDI = connections & CardSDK::kConnectionBitSDI;
            device->m_supportsHDMI = connections & CardSDK::kConnectionBitHDMI;
        }
        bool flag = false;
        if (CardSDK::succeeded(attributes->GetFlag(CardSDK::kAttrSupportsInputFormatDetection, &flag))) {
            device->m_supportsFormatDetection = flag;
        }
        flag = false;
        if (CardSDK::succeeded(attributes->GetFlag(CardSDK::kAttrSupportsHANCInput, &flag))) {
            device->m_supportsHANCInput = flag;
        }
    }
    return device;
}

DLInputDevice::DLInputDevice(ComPtr<IDeckLink> deckLink, ComPtr<IDeckLinkInput> input)
    : m_deckLink(std::move(deckLink)), m_input(std::move(input))
{
}

DLInputDevice::~DLInputDevice()
{
    stop();
    m_pool.reset(); // buffers still held by receivers free themselves
}

void DLInputDevice::setDelegate(const std::weak_ptr<DLInputDeviceDelegate>& delegate)
{
    std::lock_guard lock(m_delegateMutex);
    m_delegate = delegate;
}

std::shared_ptr<DLInputDeviceDelegate> DLInputDevice::delegate() const
{
    // The lock covers just the copy of the pointer; the caller gets a shared_ptr, so the receiver
    // stays alive during its call without the mutex being held.
    std::lock_guard lock(m_delegateMutex);
    return m_delegate.lock();
}

// Shared exit for a start step that was refused: fills error when one was given and returns false,
// so that the caller can return it directly.
bool DLInputDevice::fail(DLError* error, HRESULT result, const QString& message)
{
    // Undo the steps taken so far, so that the next start begins from a clean input.
    disableInputs();
    if (error) {
        *error = {QString::fromLatin1(kErrorDomain), int64_t(result), message};
    }
    return false;
}

bool DLInputDevice::startWithConnection(DLInputConnection connection, DLError* error)
{
    if (m_running) {
        return true;
    }

    if (auto configuration = queryInterface<IDeckLinkConfiguration>(m_deckLink.get(), CardSDK::IID_IDeckLinkConfiguration)) {
        // Results ignored: a card that refuses keeps the connection it had.
        configuration->SetInt(CardSDK::kConfigVideoInputConnection, connection == DLInputConnection::HDMI
                                                                         ? CardSDK::kConnectionValueHDMI
                                                                         : CardSDK::kConnectionValueSDI);
        if (m_supportsHANCInput) {
            configuration->SetInt(CardSDK::kConfigHANCInputFilter1, kCameraFlagFilter);
        }
    }
    m_connection = connection;

    // A weak pointer avoids a cycle: the device holds the callback, so the callback must not hold
    // the device.
    m_callback = ComPtr<DLCallback>::adopt(new DLCallback(weak_from_this()));
    m_input->SetCallback(m_callback.get());

    const uint32_t videoFlags = m_supportsFormatDetection ? CardSDK::kVideoInputEnableFormatDetection
                                                          : CardSDK::kVideoInputFlagDefault;
    HRESULT result = m_input->EnableVideoInput(kStartMode, CardSDK::kPixelFormat8BitYUV, videoFlags);
    if (!CardSDK::succeeded(result)) {
        return fail(error, result, QStringLiteral("비디오 입력을 켤 수 없습니다 (다른 앱이 사용 중인지 확인)"));
    }
    // Set right after success, step by step: if audio is refused next, disableInputs() turns off
    // video and leaves audio alone.
    m_videoEnabled = true;

    result = m_input->EnableAudioInput(CardSDK::kAudioSampleRate48kHz, CardSDK::kAudioSampleType16BitInteger,
                                       kAudioChannels);
    if (!CardSDK::succeeded(result)) {
        return fail(error, result, QStringLiteral("오디오 입력을 켤 수 없습니다"));
    }
    m_audioEnabled = true;

    // Pool and format are set up before the streams start, since handleFrameArrived() drops
    // whatever comes while m_currentFormat is empty. A delegate already set therefore hears
    // didChangeFormat before this function returns.
    ComPtr<IDeckLinkDisplayMode> mode;
    if (CardSDK::succeeded(m_input->GetDisplayMode(kStartMode, mode.put())) && mode) {
        configureForMode(mode.get());
    }

    result = m_input->StartStreams();
    if (!CardSDK::succeeded(result)) {
        return fail(error, result, QStringLiteral("캡처 스트림을 시작할 수 없습니다"));
    }
    m_running = true;
    return true;
}

void DLInputDevice::stop()
{
    if (m_input) {
        disableInputs();
    }
}

void DLInputDevice::disableInputs()
{
    // Whatever was enabled is disabled, running or not: a start that failed half-way leaves nothing on.
    if (m_running) {
        m_input->StopStreams(); // returns when no notification runs any more
    }
    if (m_videoEnabled) {
        m_input->DisableVideoInput();
        m_videoEnabled = false;
    }
    if (m_audioEnabled) {
        m_input->DisableAudioInput();
        m_audioEnabled = false;
    }
    m_hasSignal = false;
    m_running = false;
    m_input->SetCallback(nullptr);
    m_callback.reset();
}

bool DLInputDevice::configureForMode(IDeckLinkDisplayMode* mode)
{
    DLVideoFormat format;
    format.width = int32_t(mode->GetWidth());
    format.height = int32_t(mode->GetHeight());
    if (!CardSDK::succeeded(mode->GetFrameRate(&format.frameDuration, &format.timeScale))) {
        return false;
    }
    // A mode without a size or a rate cannot time or hold a frame: refused, never handed on. Time scales
    // beyond 32 bits do not fit a MediaTime.
    if (format.width <= 0 || format.height <= 0 || format.frameDuration <= 0 || format.timeScale <= 0 ||
        format.timeScale > std::numeric_limits<int32_t>::max()) {
        return false;
    }
    // Both change together, before the delegate is told, so that copyFrame() compares frames with
    // the size the pool was made for.
    m_pool = std::make_unique<PixelBufferPool>(format.width, format.height);
    m_currentFormat = format;
    if (auto receiver = delegate()) {
        receiver->didChangeFormat(*this, format);
    }
    return true;
}

void DLInputDevice::handleFormatChanged(uint32_t events, IDeckLinkDisplayMode* newMode)
{
    if (!(events & CardSDK::kFormatChangedDisplayMode) || !newMode) {
        return; // field dominance and colour space changes leave the picture as it is
    }
    // Checked before the streams are paused, so a mode without a size or rate leaves the running
    // capture undisturbed.
    int64_t duration = 0;
    int64_t scale = 0;
    if (!CardSDK::succeeded(newMode->GetFrameRate(&duration, &scale)) || duration <= 0 || scale <= 0 ||
        newMode->GetWidth() <= 0 || newMode->GetHeight() <= 0) {
        return; // a mode that cannot be timed is not switched to
    }
    // Results ignored: the card keeps streaming in whatever mode it accepted.
    m_input->PauseStreams();
    // Detection stays enabled so that the next change is reported too.
    m_input->EnableVideoInput(newMode->GetDisplayMode(), CardSDK::kPixelFormat8BitYUV,
                              CardSDK::kVideoInputEnableFormatDetection);
    m_input->FlushStreams();
    configureForMode(newMode);
    m_input->StartStreams();
}

void DLInputDevice::handleFrameArrived(IDeckLinkVideoInputFrame* videoFrame, IDeckLinkAudioInputPacket* audioPacket)
{
    const auto receiver = delegate();
    if (!receiver || !m_currentFormat) {
        return;
    }
    if (videoFrame) {
        if (videoFrame->GetFlags() & CardSDK::kFrameHasNoInputSource) {
            // exchange() reports the loss once: of three frames in a row without a source, the
            // first finds true and notifies, the other two find false.
            if (m_hasSignal.exchange(false)) {
                receiver->didLoseSignal(*this);
            }
        } else {
            // Set before the copy: a picture dropped for want of a buffer still counts as signal
            // and does not mute the audio below.
            m_hasSignal = true;
            if (PixelBufferRef buffer = copyFrame(videoFrame)) {
                const DLVideoFormat& format = *m_currentFormat;
                int64_t frameTime = 0;
                int64_t frameDuration = 0;
                // Time in units of the mode's own scale: at 24000 units per second and 1001 per
                // frame, the third frame of a stream that begins at 0 lies at 2002. The cast below
                // fits because configureForMode() refuses larger scales.
                videoFrame->GetStreamTime(&frameTime, &frameDuration, format.timeScale);
                const MediaTime streamTime(frameTime, int32_t(format.timeScale));
                // RP188 is preferred; VITC is asked for when that gives nothing.
                std::optional<DLTimecode> timecode = readTimecode(videoFrame, CardSDK::kTimecodeRP188Any);
                if (!timecode) {
                    timecode = readTimecode(videoFrame, CardSDK::kTimecodeVITC);
                }
                receiver->didReceiveFrame(*this, buffer, streamTime, timecode, readAncillary(videoFrame));
            }
        }
    }
    // Runs after the video part, so sound that comes with the first good picture passes, while
    // sound that comes with a sourceless one is dropped.
    if (audioPacket && m_hasSignal) {
        const long frameCount = audioPacket->GetSampleFrameCount();
        void* bytes = nullptr;
        if (CardSDK::succeeded(audioPacket->GetBytes(&bytes)) && bytes && frameCount > 0) {
            // QByteArray copies the samples, so the receiver does not depend on the packet's
            // memory. 1600 sample frames make 6400 bytes.
            const QByteArray samples(static_cast<const char*>(bytes), qsizetype(frameCount) * kAudioBytesPerSampleFrame);
            int64_t packetTime = 0;
            audioPacket->GetPacketTime(&packetTime, kAudioTimeScale);
            receiver->didReceiveAudio(*this, samples, int64_t(frameCount), MediaTime(packetTime, kAudioTimeScale));
        }
    }
}

// Gives an empty reference when the picture cannot be used. A wrong size is skipped quietly; a
// lack of free buffers or unreadable frame memory is counted in m_droppedFrames.
PixelBufferRef DLInputDevice::copyFrame(IDeckLinkVideoInputFrame* frame)
{
    if (!m_pool || frame->GetWidth() != m_currentFormat->width || frame->GetHeight() != m_currentFormat->height) {
        return {}; // not a picture of the current format (a card without detection): never handed on
    }
    PixelBufferRef buffer = m_pool->makeBuffer();
    if (!buffer) {
        m_droppedFrames.fetch_add(1, std::memory_order_relaxed); // every buffer is out
        return {};
    }
    auto videoBuffer = queryInterface<IDeckLinkVideoBuffer>(frame, CardSDK::IID_IDeckLinkVideoBuffer);
    if (!videoBuffer || !CardSDK::succeeded(videoBuffer->StartAccess(CardSDK::kBufferAccessRead))) {
        m_droppedFrames.fetch_add(1, std::memory_order_relaxed);
        return {};
    }
    void* bytes = nullptr;
    const bool haveBytes = CardSDK::succeeded(videoBuffer->GetBytes(&bytes)) && bytes;
    if (haveBytes) {
        const long sourceRowBytes = frame->GetRowBytes();
        // The shorter of the two row lengths: if the card's rows have 3840 bytes and the buffer's
        // 4096, 3840 are copied and the padding is left alone. A negative length becomes 0 first,
        // because as size_t it would be huge.
        const size_t rowLength = std::min(size_t(std::max(0L, sourceRowBytes)), buffer->bytesPerRow());
        const auto* source = static_cast<const uint8_t*>(bytes);
        const int rows = int(frame->GetHeight());
        for (int row = 0; row < rows; ++row) {
            std::memcpy(buffer->row(row), source + size_t(row) * size_t(sourceRowBytes), rowLength);
        }
    }
    // Pairs with the successful StartAccess() whether or not bytes were found, hence the failure
    // test after it.
    videoBuffer->EndAccess(CardSDK::kBufferAccessRead);
    if (!haveBytes) {
        m_droppedFrames.fetch_add(1, std::memory_order_relaxed);
        return {};
    }
    return buffer;
}

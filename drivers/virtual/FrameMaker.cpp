// One input's frames, stage by stage.
#include "FrameMaker.h"

#include "VirtualCardControl.h"
#include "VirtualTimecode.h"

#include <algorithm>
#include <cmath>

namespace vcard {
namespace {

using namespace CardSDK;

constexpr int kAudioRate = 48000;
// The packet in which a camera flags that it records: HANC, DID 0x52 SDID 0x4D, a bit of byte 10.
constexpr uint8_t kCameraFlagDID = 0x52;
constexpr uint8_t kCameraFlagSDID = 0x4D;
// Must stay larger than kCameraFlagByte, because attachPackets writes at that index without a
// bounds check.
constexpr int kCameraFlagPayloadSize = 16;
constexpr int kCameraFlagByte = 10;
constexpr uint8_t kCameraFlagRecording = 0x02;
constexpr uint32_t kCameraFlagLine = 9;

} // namespace

// Taking mode as m_streamMode here keeps the next make() from seeing a mode change when the input
// is still in that mode. The timecode count, the picture count and the tone position are left
// alone, so they run on across a restart.
void FrameMaker::restart(const VideoMode& mode)
{
    m_streamMode = mode;
    m_streamTicks = 0;
    m_modeFrames = 0;
    m_audioBase = 0;
    m_audioSent = 0;
}

// The camera state is taken by value because later stages overwrite its content and move its
// packets out. The order matters: takeChanges must reset the timecode count before it is stamped,
// drawPicture needs the size and timecode already set, and makeAudio relies on advanceStreamTime
// having restarted the cadence after a mode change.
FrameMaker::Made FrameMaker::make(CameraState camera)
{
    takeChanges(camera);
    Made made;
    made.video = std::make_shared<FrameData>();
    FrameData& frame = *made.video;
    advanceStreamTime(frame, camera.enabled);
    sizeFrame(frame, camera);
    stampTimecode(frame, camera);
    drawPicture(frame, camera);
    attachPackets(frame, camera);
    made.audio = makeAudio(camera, made.sampleFrames);
    return made;
}

void FrameMaker::takeChanges(const CameraState& camera)
{
    if (camera.restartTimecode) {
        m_timecodeFrames = 0; // the new start value is this frame's timecode
    }
    if (camera.newTone) {
        const double amplitude = 32767.0 * std::pow(10.0, camera.newTone->levelDb / 20.0);
        // A whole number of cycles fits the one-second table, so playback can wrap from its last
        // sample to its first without a jump.
        const long hz = std::lround(camera.newTone->hz);
        m_toneTable.resize(kAudioRate);
        for (int i = 0; i < kAudioRate; ++i) {
            m_toneTable[size_t(i)] = int16_t(std::lround(amplitude * std::sin(2.0 * M_PI * double(hz) * i / kAudioRate)));
        }
    }
}

void FrameMaker::advanceStreamTime(FrameData& frame, const VideoMode& enabled)
{
    // Stream time runs in the enabled mode's time scale; a new mode carries the elapsed time over.
    if (!(enabled == m_streamMode)) {
        // Must come before m_streamMode is replaced, since it needs the old time scale: 48000
        // ticks at 24000 per second become 50000 at 25000. The audio cadence restarts from what
        // has already been sent, so no sample frame is counted twice.
        m_streamTicks = rescale(m_streamTicks, m_streamMode.timeScale, enabled.timeScale);
        m_audioBase = m_audioSent;
        m_modeFrames = 0;
        m_streamMode = enabled;
    }
    frame.streamTime = m_streamTicks;
    frame.frameDuration = enabled.frameDuration;
    frame.timeScale = enabled.timeScale;
    m_streamTicks += enabled.frameDuration;
}

void FrameMaker::sizeFrame(FrameData& frame, const CameraState& camera)
{
    // The camera's own size when it differs from the enabled mode (a card without detection shows it).
    const VideoMode& enabled = camera.enabled;
    const VideoMode& sent = camera.camera;
    const VideoMode& picture = (sent == enabled || sent.width <= 0 || sent.height <= 0) ? enabled : sent;
    frame.width = camera.signal ? picture.width : enabled.width;
    frame.height = camera.signal ? picture.height : enabled.height;
    // Two bytes per pixel, so a 1920 wide row takes 3840 bytes.
    frame.rowBytes = long(frame.width) * 2;
}

void FrameMaker::stampTimecode(FrameData& frame, const CameraState& camera)
{
    const int fps = camera.camera.nominalRate() > 0 ? camera.camera.nominalRate() : camera.enabled.nominalRate();
    TimecodeValue timecode = framesToTimecode(
        timecodeToFrames(camera.timecodeStart, fps, camera.dropFrame) + m_timecodeFrames, fps, camera.dropFrame);
    // Counting after the stamp lets a restarted timecode show its start value first. In record
    // run, the first rolling frame therefore repeats the standing value and the second is the
    // first to advance.
    if (!camera.recordRun || camera.rolling) {
        ++m_timecodeFrames;
    }
    timecode.userBits = camera.userBits;
    if (camera.rolling && (camera.rollSignals & VCARD_ROLL_TC_FLAG)) {
        timecode.flags |= kTimecodeFlagRecordingTriggered;
    }
    frame.timecode = timecode;
    frame.hasRP188 = camera.signal && (camera.timecodeSources & VCARD_TC_RP188);
    frame.hasVITC = camera.signal && (camera.timecodeSources & VCARD_TC_VITC);
}

void FrameMaker::drawPicture(FrameData& frame, CameraState& camera)
{
    if (!camera.signal) {
        frame.flags = kFrameHasNoInputSource;
        frame.bytes = m_picture.renderBlack(frame.width, frame.height);
        return;
    }
    frame.flags = kFrameFlagDefault;
    PictureContent& content = camera.content;
    if (camera.rollSignals & VCARD_ROLL_OSD) {
        // In the lowest band of the picture, where camera displays keep their status line.
        content.osd[kOsdSlots - 1] = camera.rolling ? OsdText{QStringLiteral("REC"), 0.80, 0.86, 0.06, 0xFF2020}
                                                    : OsdText{QStringLiteral("STBY"), 0.80, 0.86, 0.06, 0xFFFFFF};
    }
    if (frame.hasRP188 || frame.hasVITC) {
        // Burnt in only when the frame also carries a timecode, and taken from the value already
        // stamped, so picture and metadata agree.
        content.timecodeText = timecodeText(frame.timecode);
    }
    frame.bytes = m_picture.render(frame.width, frame.height, m_pictureFrames++, content);
}

void FrameMaker::attachPackets(FrameData& frame, CameraState& camera)
{
    if (!camera.signal) {
        return;
    }
    frame.packets = std::move(camera.packets);
    if (m_hanc && (camera.rollSignals & VCARD_ROLL_ANC)) {
        AncData flag{kCameraFlagDID, kCameraFlagSDID, kCameraFlagLine, kAncillarySpaceHANC,
                     std::vector<uint8_t>(kCameraFlagPayloadSize, 0)};
        // The packet goes out whether the camera rolls or not; only this byte tells the two apart.
        // It is added before the filter below, so it too is dropped unless hancFilter is 0x524D.
        flag.bytes[kCameraFlagByte] = camera.rolling ? kCameraFlagRecording : 0;
        frame.packets.insert(frame.packets.begin(), flag);
    }
    // HANC packets pass only the card's HANC filter; VANC packets always.
    std::erase_if(frame.packets, [&](const AncData& p) {
        return p.space == kAncillarySpaceHANC && (int64_t(p.did) << 8 | p.sdid) != camera.hancFilter;
    });
}

AudioPacket* FrameMaker::makeAudio(const CameraState& camera, int64_t& sampleFrames)
{
    const VideoMode& enabled = camera.enabled;
    AudioPacket* audio = nullptr;
    sampleFrames = 0;
    if (camera.audioEnabled && enabled.isValid()) {
        // Cumulative rounding: 1602, 1601, 1602, 1601, 1602 at 29.97.
        const int64_t due = m_audioBase + rescale((m_modeFrames + 1) * enabled.frameDuration, enabled.timeScale, kAudioRate);
        sampleFrames = std::max<int64_t>(0, due - m_audioSent);
        m_audio.resize(size_t(sampleFrames) * 2);
        for (int64_t i = 0; i < sampleFrames; ++i) {
            // Without a signal the packet holds silence, but the tone position and the sent count
            // still advance.
            const int16_t sample = camera.signal ? m_toneTable[size_t((m_tonePosition + i) % kAudioRate)] : 0;
            m_audio[size_t(i) * 2] = sample;
            m_audio[size_t(i) * 2 + 1] = sample;
        }
        m_tonePosition = (m_tonePosition + sampleFrames) % kAudioRate;
        // The packet's position is the count before this packet, so m_audioSent may grow only
        // afterwards.
        audio = new AudioPacket(m_audio.data(), long(sampleFrames), m_audioSent);
        m_audioSent += sampleFrames;
    }
    ++m_modeFrames; // counts every frame of the mode, with audio or without
    return audio;
}

} // namespace vcard

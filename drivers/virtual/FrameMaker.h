// Makes one input's frames, one at a time on its capture thread: stream time, timecode, picture,
// ancillary packets and audio, from what the camera sends at that frame. Holds what runs on from frame to
// frame (the stream clock, the audio cadence, the timecode count, the picture and the tone).
#pragma once

#include "VirtualObjects.h"
#include "VirtualPicture.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace vcard {

// What the camera sends and how the input is set, as one frame finds them (read under the input's lock).
struct CameraState {
    struct Tone {
        double hz = 0;
        double levelDb = 0;
    };

    bool signal = true;
    bool rolling = false;
    bool audioEnabled = false;
    int rollSignals = 0;
    int timecodeSources = 0;
    bool recordRun = false; // the timecode runs only while the camera rolls
    bool dropFrame = false;
    QString timecodeStart;
    uint32_t userBits = 0;
    bool restartTimecode = false; // the timecode was set anew: timecodeStart is this frame's
    std::optional<Tone> newTone;  // the tone changed since the previous frame
    VideoMode enabled;            // the mode the input was enabled with
    VideoMode camera;             // the mode the camera sends
    int64_t hancFilter = 0;
    PictureContent content;
    std::vector<AncData> packets;
};

class FrameMaker {
public:
    struct Made {
        std::shared_ptr<FrameData> video;
        AudioPacket* audio = nullptr; // one reference for the caller; null when audio is off
        int64_t sampleFrames = 0;
    };

    // hanc: the card passes HANC packets (then a rolling camera's flag packet can reach the bridge).
    explicit FrameMaker(bool hanc) : m_hanc(hanc) {}

    // New streams in mode: the stream time and the audio count start again from 0.
    void restart(const VideoMode& mode);
    // The next frame. Capture thread only.
    Made make(CameraState camera);

private:
    void takeChanges(const CameraState& camera);
    void advanceStreamTime(FrameData& frame, const VideoMode& enabled);
    void sizeFrame(FrameData& frame, const CameraState& camera);
    void stampTimecode(FrameData& frame, const CameraState& camera);
    void drawPicture(FrameData& frame, CameraState& camera);
    void attachPackets(FrameData& frame, CameraState& camera);
    AudioPacket* makeAudio(const CameraState& camera, int64_t& sampleFrames);

    const bool m_hanc;
    Picture m_picture;
    VideoMode m_streamMode;
    int64_t m_streamTicks = 0; // next frame's stream time, in m_streamMode's time scale
    int64_t m_modeFrames = 0;  // frames since m_streamMode began, for the audio cadence
    int64_t m_audioBase = 0;   // sample frames sent before m_streamMode began
    int64_t m_audioSent = 0;   // sample frames sent since the streams started
    int64_t m_timecodeFrames = 0;
    int64_t m_pictureFrames = 0;
    std::vector<int16_t> m_toneTable; // one second of the tone, mono
    int64_t m_tonePosition = 0;
    std::vector<int16_t> m_audio;
};

} // namespace vcard

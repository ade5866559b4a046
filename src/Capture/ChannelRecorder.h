// What a capture channel needs of a movie recorder and of the picture readers, so that the channel can
// be built on the real ones and tested with fakes.
#pragma once

#include "Capture/RecordingCodec.h"
#include "Capture/SlateInfo.h"
#include "Platform/AudioOutput.h"
#include "Platform/MediaTime.h"
#include "Platform/PixelBuffer.h"
#include "Values/FrameRate.h"
#include "Values/Timecode.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// One open movie. Every call comes from the channel's work queue, one at a time; none may block on
// encoding (the encoder runs on its own thread).
class ChannelRecorder {
public:
    // success, and the error's text (none when the writer gave none).
    using Completion = std::function<void(bool success, std::optional<QString> error)>;

    virtual ~ChannelRecorder() = default;
    virtual void appendVideo(const PixelBufferRef& frame, MediaTime streamTime) = 0;
    virtual void appendAudio(const QByteArray& samples, int64_t frameCount, MediaTime streamTime) = 0;
    // Closes the movie. completion runs once: on the writer's completion thread, or at once on the
    // calling thread when nothing could be written. Afterwards only fileHoldsFrames() is asked, from the
    // completion.
    virtual void finish(Completion completion) = 0;
    virtual int64_t framesWritten() const = 0;
    virtual int64_t droppedFrames() const = 0;
    // After finish: frames reached the file, so it plays up to its last fragment even when finishing
    // failed (a full disk). Such a movie is kept; one without a frame is removed.
    virtual bool fileHoldsFrames() const { return false; }
    // After finish, from the completion: the movie's length in frames as it reached the disk (the take's
    // length); none when the recorder cannot tell, and the frame positions handed to it count instead.
    virtual std::optional<int64_t> lengthInFile() const { return std::nullopt; }
    // After finish, from the completion: false when the disk could not give the file back (it is kept as
    // it was written, and its length is what the writer counted).
    virtual bool fileReadBack() const { return true; }
    // After finish, from the completion: the file was deleted while it was written (its folder removed).
    virtual bool fileDeleted() const { return false; }
    // While recording: why the movie can no longer be written (a full disk, its file deleted), or none. Asked after every
    // append; the channel then stops the take at once.
    virtual std::optional<QString> writeFailure() const { return std::nullopt; }
};

struct RecorderRequest {
    QString filePath; // folder / clip name + ".mov"
    int width = 0;
    int height = 0;
    FrameRate rate;
    Timecode startTimecode;
    RecordingCodec codec = RecordingCodec::proRes422Proxy;
};

// The free space a take of this request needs on its disk before it starts (the movie recorder's
// reckoning: one fragment of the codec at this size and rate, with a margin).
int64_t spaceToStart(const RecorderRequest& request);

// Opens a movie, or gives none and fills *error with the reason's text.
using RecorderFactory = std::function<std::unique_ptr<ChannelRecorder>(const RecorderRequest&, QString* error)>;

// One recognition of one frame; the completion runs exactly once, on another thread than the caller's.
using SlateScan = std::function<void(PixelBufferRef, std::function<void(std::optional<SlateInfo>)>)>;
using CameraLetterScan = std::function<void(PixelBufferRef, std::function<void(std::optional<QString>)>)>;

// What a channel is built on. An empty entry takes the application's own: the movie recorder, the slate
// and camera-letter readers, the default audio output.
struct CaptureServices {
    RecorderFactory makeRecorder;
    SlateScan scanSlate;
    CameraLetterScan scanCameraLetter;
    std::function<std::unique_ptr<AudioOutput>()> makeAudioOutput;
};

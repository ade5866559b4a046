// The movie recorder: one take written to one QuickTime movie (ProRes, 48 kHz stereo PCM, a timecode track).
#pragma once

#include "Media/MovieWriter.h"
#include "Platform/MediaTime.h"
#include "Platform/PixelBuffer.h"
#include "Values/FrameRate.h"
#include "Values/Timecode.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

struct RecorderError {
    QString message;
    QString localizedDescription() const { return message; }
};

// How the writer under a recorder runs; the defaults are what recording uses. Tests and the benchmark
// change them.
struct RecorderTuning {
    ProResEncoder encoder = defaultProResEncoder();
    int videoQueueFrames = MovieWriterSettings::kDefaultVideoQueueFrames;
    int startQueueFrames = MovieWriterSettings::kDefaultStartQueueFrames;
    int encoderThreads = 0; // 0: one per core
    QString threadName = QStringLiteral("rec");
    std::function<void(FinalizeStep)> finalizeHook; // tests: runs between the steps of finishing the file
};

// Every call comes from one thread at a time (the channel's work queue) and returns at once: frames and
// sound are queued for the writer's own thread, which converts, encodes and writes them. The recorder
// has no lock; the writer's thread touches none of its fields.
class Recorder {
public:
    // success, and the error when it failed.
    using Completion = std::function<void(bool success, std::optional<RecorderError> error)>;

    static constexpr int32_t kAudioTimeScale = 48000;
    static constexpr int kAudioBytesPerFrame = 4; // interleaved signed 16-bit little-endian, 2 channels

    // Replaces any file at path and begins the movie; on success the file exists. None and *error set on
    // failure. Opens the file and the encoder, so it blocks briefly; it never encodes.
    static std::unique_ptr<Recorder> create(const QString& path, int width, int height, FrameRate rate,
                                            Timecode startTimecode, ProResProfile profile, RecorderError* error,
                                            const RecorderTuning& tuning = {});
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // A frame and the card's stream time for it. The first frame is the zero point of every track. A frame
    // the writer cannot take at once, or whose stream time does not move past the last frame's, is dropped
    // and counted; so is every frame missing from the stream times (a jump of more than one frame
    // duration: the card lost them). Recording goes on; the movie holds the last picture over a gap.
    void appendVideo(const PixelBufferRef& buffer, MediaTime streamTime);

    // Sound: frameCount sample frames of samples at the packet's stream time. Ignored before the first
    // frame; a packet that cannot be taken is dropped without counting. Bytes beyond what samples holds
    // are never read.
    void appendAudio(const QByteArray& samples, int64_t frameCount, MediaTime streamTime);

    // Closes the movie. With a frame written, completion runs on the writer's thread when the file is
    // finished; otherwise the file is removed and completion runs at once, on the calling thread, with
    // "기록된 프레임이 없습니다" (or the writer's error). A file in which not one whole frame lies is removed
    // too, and fails with "기록된 프레임이 없습니다" and the writer's error in brackets. The recorder is not
    // used afterwards.
    void finish(Completion completion);

    // The free space a take of this size, rate and flavour needs on its disk before it starts.
    static int64_t spaceToStart(int width, int height, FrameRate rate, ProResProfile profile);

    // Frame positions covered so far (the take's length while it records). Caller's thread.
    int64_t framesWritten() const { return m_framesWritten; }
    // Once finish has called its completion: the video frames that reached the file whole, and their length
    // in frame positions (the take's length), as the writer counted them and the file read back confirms;
    // whether the file could be read back, and whether it was deleted while it was written. Any thread.
    int64_t framesInFile() const;
    int64_t lengthInFile() const;
    bool fileReadBack() const;
    bool fileDeleted() const;
    // Video frames encoded and handed to the file so far (the last fragment's stay in memory until it
    // closes). Any thread.
    int64_t framesEncoded() const;
    // The writer could not write (a full disk, or its file deleted): the take should stop now. The first failure's text, or
    // empty. Any thread.
    bool hasFailed() const;
    QString failure() const;
    // Frames that could not be written. Caller's thread.
    int64_t droppedFrames() const;

    const QString& path() const { return m_path; }
    FrameRate rate() const { return m_rate; }
    Timecode startTimecode() const { return m_startTimecode; }

private:
    Recorder(QString path, FrameRate rate, Timecode startTimecode, std::unique_ptr<MovieWriter> writer);

    const QString m_path;
    const FrameRate m_rate;
    const Timecode m_startTimecode;
    std::shared_ptr<MovieWriter> m_writer;   // channel queue only; its finish completion holds it too
    std::optional<MediaTime> m_startTime;    // channel queue only: stream time of the first frame
    int64_t m_framesWritten = 0;             // channel queue only
    int64_t m_droppedFrames = 0;             // channel queue only: refused here; the writer counts its own
    int64_t m_lastPosition = -1;             // channel queue only: frame position of the last frame taken
    int64_t m_unplacedFrames = 0;            // channel queue only: dropped for want of a stream time, not
                                             // yet covered by a gap
    bool m_finished = false;                 // channel queue only
};

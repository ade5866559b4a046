// The movie writer: one QuickTime movie with ProRes video, 16-bit stereo PCM and a timecode track, encoded
// and muxed by FFmpeg on a thread of its own behind a short bounded queue.
#pragma once

#include "Media/MovieWriterFinalizer.h"
#include "Media/ProResProfile.h"
#include "Platform/PixelBuffer.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

// Builtin is our own encoder (ProResFrameEncoder), fast enough for four cameras at every flavour; it needs
// SSE4.1. prores_ks (Kostya) runs with a fixed quantiser (its rate control is far too slow for live
// pictures) and is the fallback without SSE4.1; prores_aw is FFmpeg's other ProRes encoder, kept for
// measuring.
enum class ProResEncoder { Builtin, Kostya, Anatoliy };

// What recording uses on this processor: Builtin when its vector paths run here, else prores_ks.
ProResEncoder defaultProResEncoder();

// The fixed quantiser prores_ks runs with for a profile (lower is finer).
int proResQuantiser(ProResProfile profile);

struct MovieWriterSettings {
    // 0: half a second of frames, at least kMinimumVideoQueueFrames. Enough to ride out a fragment flush and
    // a busy machine's stall without dropping; the frames are the card's own buffers (not copies), and
    // the card's pool gives back what a stall made it grow.
    static constexpr int kDefaultVideoQueueFrames = 0;
    static constexpr int kMinimumVideoQueueFrames = 8;
    // The queue's depth until the encoder has written its first second: the start of a take (the
    // encoder's threads and buffers meeting their first frames, the frames that arrived while the take
    // was opened coming at once) is slower than what follows. 0: one second of frames, at least
    // kMinimumStartQueueFrames.
    static constexpr int kDefaultStartQueueFrames = 0;
    static constexpr int kMinimumStartQueueFrames = 30;
    static constexpr int kSampleRate = 48000; // audio: interleaved s16le, 2 channels
    static constexpr int kBytesPerSampleFrame = 4;

    QString path;
    int width = 0;
    int height = 0;
    ProResProfile profile = ProResProfile::HQ;
    ProResEncoder encoder = defaultProResEncoder();
    // Video frame rate as frame duration / time scale; frame positions count frame durations.
    int64_t frameDuration = 1001;
    int32_t timeScale = 30000;
    // The timecode track's one sample (a frame number at the nominal rate), its frame quanta and the
    // QuickTime flags of its sample description.
    int64_t timecodeFrameNumber = 0;
    int timecodeQuanta = 30;
    uint32_t timecodeFlags = 0;
    int videoQueueFrames = kDefaultVideoQueueFrames;
    int startQueueFrames = kDefaultStartQueueFrames;
    int encoderThreads = 0; // FFmpeg's encoders: 0 picks one per core (Builtin uses the shared pool)
    QString threadName = QStringLiteral("rec");
    // Runs on the writer's thread after each step of turning the finished take into a regular movie
    // (tests stop the process there).
    std::function<void(FinalizeStep)> finalizeHook;
};

enum class MovieWriterStage { Create, AddTrack, Start };

struct MovieWriterError {
    MovieWriterStage stage = MovieWriterStage::Create;
    QString message;
};

struct MovieWriterCore;

class MovieWriter {
public:
    // Completion of finish: success, and the writer's error when it failed. Runs on the writer's thread.
    using Completion = std::function<void(bool success, const QString& error)>;

    // Opens the file (replacing any file there), sets up the encoder and the three tracks, writes the
    // movie header and starts the writer's thread. Blocks only for opening the file. Null and error set
    // on failure (the stage says how far it got). Any thread.
    static std::unique_ptr<MovieWriter> create(const MovieWriterSettings& settings, MovieWriterError* error);

    // Without finish or cancel, the movie is finished in the background (nothing recorded is lost).
    // Never waits for the writer's thread.
    ~MovieWriter();

    // The free space a take of these settings needs before it starts: one fragment of pictures at the
    // flavour's nominal data rate, three times over for pictures that need more (noise takes about
    // twice), with their sound, and the room finishing takes. On a disk with less, the first fragment
    // would not reach the file whole.
    static int64_t spaceToStart(const MovieWriterSettings& settings);

    // Writers of the process whose thread has not ended: each ends once its movie is closed (finished,
    // cancelled, or finished in the background). Any thread.
    static int writersAtWork();
    // Waits until every writer's thread has closed its movie and ended, and joins them, or until timeoutMs
    // passed; true when none is at work any more. Any thread but a writer's (and never from a completion).
    static bool waitForWriters(int timeoutMs);
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    // Queues a frame at a frame position (frame durations since the first frame, increasing). Never
    // blocks: false when the queue is full, the writer failed or finished, or the frame has another size.
    // The frame stays referenced (not copied) until the writer's thread has converted it.
    bool appendVideo(PixelBufferRef frame, int64_t framePosition);

    // Queues frameCount sample frames (copied once) to be placed at samplePosition (48 kHz samples since
    // the first video frame). The writer pads gaps with silence and trims overlaps. Never blocks: false
    // when the queue is full or the writer failed or finished.
    bool appendAudio(const uint8_t* bytes, int64_t frameCount, int64_t samplePosition);

    // Writes what is queued, drains the encoder, writes the last fragment, turns the file into a regular
    // movie in place (one complete movie box appended, the fragment boxes freed) and calls completion on
    // the writer's thread. Returns at once. Call once. After a failure the movie is finished with what
    // reached the disk. When not one whole frame lies in the file, the file is removed and completion gets
    // failure with the writer's error (empty if none). A file that cannot be read back (the disk failed)
    // is left as it is, and one deleted while it was written is reported so; both are failures.
    // A file deleted while it is written is noticed at the fragment after (its link count is 0): the
    // writer fails then, as on a full disk, and takes no more frames.
    void finish(Completion completion);

    // Stops without a trailer; what is queued is discarded. The caller removes the file. Returns at once.
    void cancel();

    bool hasFailed() const;        // any thread
    QString errorMessage() const;  // the first failure, any thread
    int64_t packetsWritten() const; // video packets that reached the muxer, any thread
    int64_t discardedFrames() const; // frames queued but lost because the writer failed, any thread
    // Once finish has called its completion: the video frames the file was given whole (each fragment is
    // handed over in one piece), and the frame positions its picture lasts (more than the frames when
    // frames were missing and the one before was held). Reading the file back checks them, never adds to
    // them; when it cannot be read back they stand as counted. Any thread.
    int64_t framesInFile() const;
    int64_t lengthInFile() const;
    // Once finish has called its completion: the file could be read back; it was deleted while written.
    bool fileReadBack() const;
    bool fileDeleted() const;

private:
    explicit MovieWriter(std::shared_ptr<MovieWriterCore> core);
    std::shared_ptr<MovieWriterCore> m_core;
};

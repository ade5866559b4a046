// The movie recorder: timing and counting of one take on the channel's queue, over the FFmpeg movie writer.
#include "Record/Recorder.h"

#include "Media/QuickTimeTimecode.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace {

const QString kNoFramesText = QStringLiteral("기록된 프레임이 없습니다");
const QString kTimecodeFormatText = QStringLiteral("타임코드 포맷을 만들 수 없습니다");
const QString kAddTrackText = QStringLiteral("녹화 트랙을 추가할 수 없습니다");

constexpr int kMaxFrameQuanta = 255; // the timecode description keeps frame quanta in one byte

} // namespace

Recorder::Recorder(QString path, FrameRate rate, Timecode startTimecode, std::unique_ptr<MovieWriter> writer)
    : m_path(std::move(path)), m_rate(rate), m_startTimecode(startTimecode), m_writer(std::move(writer))
{
}

Recorder::~Recorder()
{
    // Dropped without finish: the writer finishes the movie in the background, keeping what was written.
    if (!m_finished && !m_startTime) {
        m_writer->cancel();
        QFile::remove(m_path);
    }
}

std::unique_ptr<Recorder> Recorder::create(const QString& path, int width, int height, FrameRate rate,
                                           Timecode startTimecode, ProResProfile profile, RecorderError* error,
                                           const RecorderTuning& tuning)
{
    RecorderError ignored;
    error = error ? error : &ignored;
    QFile::remove(path); // an existing file is replaced; a failure to remove it is ignored

    // The timecode description: frame quanta = the nominal rate, always the 24-hour flag, drop-frame when
    // the start timecode counts so; its one sample is the start frame number as a signed 32-bit value.
    const int quanta = rate.nominalRate();
    const int64_t startFrame = quanta > 0 ? startTimecode.frameNumber(quanta) : -1;
    if (quanta <= 0 || quanta > kMaxFrameQuanta || rate.timeScale <= 0 || startFrame < 0
        || startFrame > std::numeric_limits<int32_t>::max()) {
        error->message = kTimecodeFormatText;
        return nullptr;
    }

    MovieWriterSettings settings;
    settings.path = path;
    settings.width = width;
    settings.height = height;
    settings.profile = profile;
    settings.encoder = tuning.encoder;
    settings.frameDuration = rate.frameDuration;
    settings.timeScale = rate.timeScale;
    settings.timecodeFrameNumber = startFrame;
    settings.timecodeQuanta = quanta;
    settings.timecodeFlags = kTimecodeFlag24HourMax | (startTimecode.dropFrame ? kTimecodeFlagDropFrame : 0);
    settings.videoQueueFrames = tuning.videoQueueFrames;
    settings.startQueueFrames = tuning.startQueueFrames;
    settings.encoderThreads = tuning.encoderThreads;
    settings.threadName = tuning.threadName;
    settings.finalizeHook = tuning.finalizeHook;

    MovieWriterError writerError;
    auto writer = MovieWriter::create(settings, &writerError);
    if (!writer) {
        switch (writerError.stage) {
        case MovieWriterStage::Create:
            error->message = writerError.message;
            break;
        case MovieWriterStage::AddTrack:
            error->message = kAddTrackText;
            break;
        case MovieWriterStage::Start:
            error->message = writerError.message.isEmpty()
                ? QStringLiteral("파일을 만들 수 없습니다: %1").arg(QFileInfo(path).fileName())
                : writerError.message;
            break;
        }
        return nullptr;
    }
    return std::unique_ptr<Recorder>(new Recorder(path, rate, startTimecode, std::move(writer)));
}

void Recorder::appendVideo(const PixelBufferRef& buffer, MediaTime streamTime)
{
    if (m_finished) {
        return;
    }
    if (!streamTime.isValid()) {
        ++m_droppedFrames; // no place in time for it
        ++m_unplacedFrames;
        return;
    }
    if (!m_startTime) {
        // The first frame is time zero of every track; the timecode track's one sample, the start frame
        // number, went into the movie with the header and sits at that same zero.
        m_startTime = streamTime;
    }
    const MediaTime presentation = streamTime - *m_startTime;
    const int64_t position = rescaleRounded(presentation.value, m_rate.timeScale,
                                            int64_t(presentation.timeScale) * m_rate.frameDuration);
    // Positions skipped since the last frame are frames the card never handed on: dropped frames of the
    // take (less those already counted for want of a stream time).
    const int64_t missing = position - m_framesWritten;
    if (missing > 0) {
        m_droppedFrames += std::max<int64_t>(0, missing - m_unplacedFrames);
    }
    m_unplacedFrames = 0;
    // Counted before the append is tried: frame positions up to this one, appended or not. A frame that
    // goes back in time never shortens the take.
    m_framesWritten = std::max(m_framesWritten, position + 1);
    if (position <= m_lastPosition) {
        ++m_droppedFrames; // its stream time does not move forward: the movie cannot take it
        return;
    }
    if (!m_writer->appendVideo(buffer, position)) {
        ++m_droppedFrames;
        return;
    }
    m_lastPosition = position;
}

void Recorder::appendAudio(const QByteArray& samples, int64_t frameCount, MediaTime streamTime)
{
    if (m_finished || !m_startTime || frameCount <= 0 || !streamTime.isValid()) {
        return;
    }
    const MediaTime presentation = (streamTime - *m_startTime).convertScale(kAudioTimeScale);
    if (!presentation.isValid() || presentation.value < 0) {
        return;
    }
    // Never read past the bytes the packet holds, whatever its frame count says.
    const int64_t frames = std::min<int64_t>(frameCount, samples.size() / kAudioBytesPerFrame);
    if (frames <= 0) {
        return;
    }
    m_writer->appendAudio(reinterpret_cast<const uint8_t*>(samples.constData()), frames, presentation.value);
}

int64_t Recorder::droppedFrames() const
{
    return m_droppedFrames + m_writer->discardedFrames();
}

int64_t Recorder::framesInFile() const { return m_writer->framesInFile(); }
int64_t Recorder::lengthInFile() const { return m_writer->lengthInFile(); }
bool Recorder::fileReadBack() const { return m_writer->fileReadBack(); }
bool Recorder::fileDeleted() const { return m_writer->fileDeleted(); }

int64_t Recorder::spaceToStart(int width, int height, FrameRate rate, ProResProfile profile)
{
    MovieWriterSettings settings;
    settings.width = width;
    settings.height = height;
    settings.frameDuration = rate.frameDuration;
    settings.timeScale = rate.timeScale;
    settings.profile = profile;
    return MovieWriter::spaceToStart(settings);
}
int64_t Recorder::framesEncoded() const { return m_writer->packetsWritten(); }
bool Recorder::hasFailed() const { return m_writer->hasFailed(); }
QString Recorder::failure() const { return m_writer->errorMessage(); }

void Recorder::finish(Completion completion)
{
    if (m_finished) {
        return;
    }
    m_finished = true;
    if (!m_startTime) {
        m_writer->cancel();
        QFile::remove(m_path);
        const QString writerError = m_writer->errorMessage();
        if (completion) {
            completion(false, RecorderError{writerError.isEmpty() ? kNoFramesText : writerError});
        }
        return;
    }
    // The writer's thread drains the encoder and writes the trailer; a movie it already wrote frames to is
    // kept even after a failure (its fragments stay playable), one without a frame is removed.
    m_writer->finish([completion = std::move(completion), writer = m_writer](bool success, const QString& error) {
        if (!completion) {
            return;
        }
        if (success) {
            completion(true, std::nullopt);
        } else if (writer->framesInFile() == 0 && !writer->fileDeleted()) {
            // Frames went in, but not one reached the file whole (a disk that filled at once): no movie.
            completion(false, RecorderError{error.isEmpty() ? kNoFramesText : kNoFramesText + QStringLiteral(" (") + error + QStringLiteral(")")});
        } else {
            completion(false, RecorderError{error.isEmpty() ? kNoFramesText : error});
        }
    });
}

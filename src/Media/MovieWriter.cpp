// FFmpeg movie writer: open the output, add the ProRes, PCM and timecode tracks, then one thread converts,
// encodes and muxes what the queue brings, each fragment flushed whole; finish drains the encoder, writes
// the trailer and turns the fragmented file into a regular movie in place.
#include "Media/MovieWriter.h"

#include "Media/FFmpegUtil.h"
#include "Media/ProResFrameEncoder.h"
#include "Media/ProResTables.h"
#include "Media/QuickTimeTimecode.h"
#include "Media/UyvyToPlanar.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <pthread.h>
#include <unistd.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

namespace {

constexpr int kFragmentMicroseconds = 2'000'000; // a killed writer loses at most the last 2 s
constexpr int kAudioQueueLimit = 64;             // about 2 s of the card's audio packets
constexpr int kSilenceChunkFrames = 4800;        // silence is written in 0.1 s packets
constexpr int kAudioJitterFrames = 48;           // stream times within 1 ms of the expected one are contiguous
constexpr int kTimecodePatchInterval = 15;       // video packets between tries while the movie box is pending
constexpr int kIdleWaitMs = 500;                 // the thread's idle wait, re-armed until work arrives
constexpr int kPlaneAlignment = 64;

// ProRes's nominal data rates at 1920×1080 and 29.97 frames per second, in Mbit/s, by flavour; other
// sizes and rates scale with their pixels per second.
constexpr std::array<double, kProResProfileCount> kNominalMbitPerSecond = {45, 102, 147, 220, 330};
constexpr double kNominalPixelsPerSecond = 1920.0 * 1080.0 * 30000.0 / 1001.0;
constexpr int64_t kSpaceMarginFactor = 3;       // noise takes about twice the nominal rate
constexpr int64_t kFinishingRoomBytes = 1 << 20; // the movie box that finishing appends, and then some

uint32_t tagOf(ProResProfile profile)
{
    const char* code = proResFourCC(profile);
    return MKTAG(code[0], code[1], code[2], code[3]);
}

// Video packets count frame durations.
AVRational videoTimeBase(const MovieWriterSettings& s)
{
    return AVRational{int(s.frameDuration), s.timeScale};
}

// The timecode as the muxer reads it: a non-drop string whose frame count at the nominal rate is the
// sample we want. A drop-frame string (";") at rates other than 30000/1001 multiples makes the muxer
// leave out the timecode track without an error, so drop-frame is set by patching the flags afterwards.
QString timecodeText(int64_t frameNumber, int quanta)
{
    const int64_t seconds = frameNumber / quanta;
    return QString::asprintf("%02lld:%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                             static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60),
                             static_cast<long long>(frameNumber % quanta));
}

struct QueueItem {
    enum class Kind { Video, Audio, Finish, Cancel };
    Kind kind = Kind::Video;
    PixelBufferRef frame;
    int64_t position = 0; // frame position or sample position
    int64_t sampleFrames = 0;
    AVBufferRef* pcm = nullptr; // owned; freed by the writer's thread or the queue's destructor
    MovieWriter::Completion completion;
};

} // namespace

struct MovieWriterCore {
    ~MovieWriterCore()
    {
        for (QueueItem& item : queue) {
            av_buffer_unref(&item.pcm);
        }
        if (patchFd >= 0) {
            close(patchFd);
        }
    }

    // Set at creation; read-only afterwards.
    MovieWriterSettings settings;
    AVPixelFormat pixelFormat = AV_PIX_FMT_YUV422P10LE;
    std::array<int, 3> planeStride{};
    std::array<int, 3> planeHeight{};
    int patchFd = -1; // our own descriptor of the movie, for fixing the timecode description after renames

    // The last close of the movie happens here, on the writer's thread: a disk may keep a close waiting,
    // and whoever drops the writer last (a channel's work queue, say) must not wait for it.
    void closePatchDescriptor();
    int64_t startFrames = 0; // frames in the first second

    // Writer thread only (after creation). One of the two encoders: FFmpeg's, or our own.
    OutputContextPtr output;
    CodecContextPtr encoder;
    std::unique_ptr<ProResFrameEncoder> builtinEncoder;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    std::array<BufferPoolPtr, 3> planePools;
    PacketPtr packet;
    int64_t nextAudioSample = 0;
    bool timecodePatched = false;
    int packetsSincePatchTry = 0;

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<QueueItem> queue; // called locked
    int queuedVideo = 0;         // called locked
    int queuedAudio = 0;         // called locked
    bool starting = true;        // called locked: the deeper start queue applies
    bool closed = false;         // called locked: finish or cancel was asked for
    QString error;               // called locked: the first failure

    std::atomic<bool> failed{false};
    std::atomic<int64_t> packetsWritten{0};
    std::atomic<int64_t> discarded{0};
    std::atomic<int64_t> framesInFile{0};
    std::atomic<int64_t> lengthInFile{0};
    std::atomic<bool> readBack{true}; // the finished file could be read back
    std::atomic<bool> unlinked{false}; // the file was deleted while it was written
    int64_t flushedTo = 0; // writer thread: bytes handed to the file so far
    // Writer thread: the video packets handed to the muxer and the frame positions they cover, and of
    // those, what the file was given whole (every fragment is handed over in one piece).
    int64_t videoPackets = 0;
    int64_t videoLength = 0;
    int64_t framesFlushed = 0;
    int64_t lengthFlushed = 0;

    bool push(QueueItem&& item);
    void run();
    void fail(const QString& message);
    bool writeVideo(QueueItem& item);
    bool writeBuiltinVideo(QueueItem& item);
    bool writeAudio(QueueItem& item);
    bool writeSilence(int64_t frames);
    bool writePacket(AVPacket* packet, AVStream* stream, AVRational timeBase);
    bool flushFragment(int64_t framesBefore, int64_t lengthBefore);
    // The file has no name left on the disk: said as the writer's failure (once). False while it has one.
    bool noticeUnlinked();
    void finalize();
    bool drainEncoder();
    void finishFile(const MovieWriter::Completion& completion);
    void tryTimecodePatch();
    void warmPlanes();
};

// ---- creation (caller's thread) ----

namespace {

// Our encoder: the stream's parameters are set here, as FFmpeg's encoders would give them.
bool openBuiltinEncoder(MovieWriterCore& core, AVStream* stream, MovieWriterError* error)
{
    const MovieWriterSettings& s = core.settings;
    if (!ProResFrameEncoder::validSize(s.width, s.height)) {
        *error = {MovieWriterStage::AddTrack, QStringLiteral("ProRes 인코더를 열 수 없습니다")};
        return false;
    }
    ProResFrameSettings frameSettings;
    frameSettings.width = s.width;
    frameSettings.height = s.height;
    frameSettings.profile = s.profile;
    core.builtinEncoder = std::make_unique<ProResFrameEncoder>(frameSettings);
    AVCodecParameters* par = stream->codecpar;
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->codec_id = AV_CODEC_ID_PRORES;
    par->format = core.pixelFormat;
    par->width = s.width;
    par->height = s.height;
    par->profile = int(s.profile);
    par->sample_aspect_ratio = AVRational{1, 1};
    par->field_order = AV_FIELD_PROGRESSIVE;
    par->color_primaries = AVCOL_PRI_BT709;
    par->color_trc = AVCOL_TRC_BT709;
    par->color_space = AVCOL_SPC_BT709;
    par->color_range = AVCOL_RANGE_MPEG;
    return true;
}

bool openVideoEncoder(MovieWriterCore& core, MovieWriterError* error)
{
    const MovieWriterSettings& s = core.settings;
    const int profile = int(s.profile);
    const bool kostya = s.encoder == ProResEncoder::Kostya;
    const AVCodec* codec = avcodec_find_encoder_by_name(kostya ? "prores_ks" : "prores_aw");
    auto refuse = [&](const QString& message) {
        *error = {MovieWriterStage::AddTrack, message};
        return false;
    };
    if (!codec) {
        return refuse(QStringLiteral("ProRes 인코더가 없습니다"));
    }
    core.encoder.reset(avcodec_alloc_context3(codec));
    AVCodecContext* context = core.encoder.get();
    if (!context) {
        return refuse(ffmpegFailure(QStringLiteral("ProRes 인코더를 열 수 없습니다"), AVERROR(ENOMEM)));
    }
    context->width = s.width;
    context->height = s.height;
    context->pix_fmt = core.pixelFormat;
    context->time_base = AVRational{int(s.frameDuration), s.timeScale};
    context->framerate = AVRational{s.timeScale, int(s.frameDuration)};
    context->sample_aspect_ratio = AVRational{1, 1};
    context->color_primaries = AVCOL_PRI_BT709;
    context->color_trc = AVCOL_TRC_BT709;
    context->colorspace = AVCOL_SPC_BT709;
    context->color_range = AVCOL_RANGE_MPEG;
    context->thread_count = s.encoderThreads;
    context->codec_tag = tagOf(s.profile);
    context->profile = profile;
    if (core.output->oformat->flags & AVFMT_GLOBALHEADER) {
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    AVDictionary* options = nullptr;
    if (kostya) {
        av_dict_set_int(&options, "profile", profile, 0);
        context->flags |= AV_CODEC_FLAG_QSCALE;
        context->global_quality = proResQuantiser(s.profile) * FF_QP2LAMBDA;
    }
    const int result = avcodec_open2(context, codec, &options);
    av_dict_free(&options);
    if (result < 0) {
        return refuse(ffmpegFailure(QStringLiteral("ProRes 인코더를 열 수 없습니다"), result));
    }
    return true;
}

bool addVideoStream(MovieWriterCore& core, MovieWriterError* error)
{
    const MovieWriterSettings& s = core.settings;
    core.pixelFormat = isFourFourFour(s.profile) ? AV_PIX_FMT_YUV444P10LE : AV_PIX_FMT_YUV422P10LE;
    const bool builtin = s.encoder == ProResEncoder::Builtin;
    if (!builtin && !openVideoEncoder(core, error)) {
        return false;
    }
    AVStream* stream = avformat_new_stream(core.output.get(), nullptr);
    if (!stream) {
        *error = {MovieWriterStage::AddTrack, QStringLiteral("영상 트랙을 추가할 수 없습니다")};
        return false;
    }
    if (builtin) {
        if (!openBuiltinEncoder(core, stream, error)) {
            return false;
        }
    } else if (const int result = avcodec_parameters_from_context(stream->codecpar, core.encoder.get()); result < 0) {
        *error = {MovieWriterStage::AddTrack, ffmpegFailure(QStringLiteral("영상 트랙을 추가할 수 없습니다"), result)};
        return false;
    }
    // With tag 0 the muxer labels every 4:2:2 ProRes stream 'apch' (HQ), whatever the profile.
    stream->codecpar->codec_tag = tagOf(s.profile);
    stream->time_base = videoTimeBase(s);
    // The muxer adds the timecode track only with a frame rate and a "timecode" entry on the video stream.
    stream->avg_frame_rate = AVRational{s.timeScale, int(s.frameDuration)};
    av_dict_set(&stream->metadata, "timecode", timecodeText(s.timecodeFrameNumber, s.timecodeQuanta).toUtf8().constData(), 0);
    core.videoStream = stream;

    if (builtin) {
        return true; // our encoder reads the card's frames itself: no planes to convert into
    }
    const int widths[3] = {s.width, core.pixelFormat == AV_PIX_FMT_YUV444P10LE ? s.width : (s.width + 1) / 2, 0};
    for (int plane = 0; plane < 3; ++plane) {
        const int width = plane == 0 ? widths[0] : widths[1];
        core.planeStride[plane] = FFALIGN(width * 2, kPlaneAlignment);
        core.planeHeight[plane] = s.height;
        core.planePools[plane].reset(av_buffer_pool_init(core.planeStride[plane] * s.height, av_buffer_alloc));
        if (!core.planePools[plane]) {
            *error = {MovieWriterStage::AddTrack, ffmpegFailure(QStringLiteral("영상 트랙을 추가할 수 없습니다"), AVERROR(ENOMEM))};
            return false;
        }
    }
    return true;
}

bool addAudioStream(MovieWriterCore& core, MovieWriterError* error)
{
    AVStream* stream = avformat_new_stream(core.output.get(), nullptr);
    if (!stream) {
        *error = {MovieWriterStage::AddTrack, QStringLiteral("오디오 트랙을 추가할 수 없습니다")};
        return false;
    }
    AVCodecParameters* par = stream->codecpar;
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    par->codec_id = AV_CODEC_ID_PCM_S16LE;
    par->sample_rate = MovieWriterSettings::kSampleRate;
    par->format = AV_SAMPLE_FMT_S16;
    par->bits_per_coded_sample = 16;
    par->block_align = MovieWriterSettings::kBytesPerSampleFrame;
    par->frame_size = 1;
    const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    const int result = av_channel_layout_copy(&par->ch_layout, &stereo);
    if (result < 0) {
        *error = {MovieWriterStage::AddTrack, ffmpegFailure(QStringLiteral("오디오 트랙을 추가할 수 없습니다"), result)};
        return false;
    }
    stream->time_base = AVRational{1, MovieWriterSettings::kSampleRate};
    core.audioStream = stream;
    return true;
}

bool openOutput(MovieWriterCore& core, MovieWriterError* error)
{
    const QString fileName = QFileInfo(core.settings.path).fileName();
    const QByteArray path = QFile::encodeName(core.settings.path);
    int result = avio_open(&core.output->pb, path.constData(), AVIO_FLAG_WRITE);
    if (result < 0) {
        *error = {MovieWriterStage::Start, ffmpegFailure(QStringLiteral("파일을 만들 수 없습니다: %1").arg(fileName), result)};
        return false;
    }
    core.patchFd = open(path.constData(), O_RDWR | O_CLOEXEC);
    if (core.patchFd < 0) {
        *error = {MovieWriterStage::Start, ffmpegFailure(QStringLiteral("파일을 만들 수 없습니다: %1").arg(fileName), AVERROR(errno))};
        return false;
    }
    AVDictionary* options = nullptr;
    // Fragments every 2 s keep a take playable after a crash. No faststart: it rewrites the whole file at
    // the end by name, and the file may have been renamed by then.
    av_dict_set_int(&options, "frag_duration", kFragmentMicroseconds, 0);
    result = avformat_write_header(core.output.get(), &options);
    av_dict_free(&options);
    if (result < 0) {
        *error = {MovieWriterStage::Start, ffmpegFailure(QStringLiteral("파일을 만들 수 없습니다: %1").arg(fileName), result)};
        return false;
    }
    // The stream time bases may have changed in avformat_write_header: packets are rescaled to the
    // streams' time bases as they stand now, when they are written.
    return true;
}

void nameThread(const QString& name)
{
    constexpr int kThreadNameMax = 15; // Linux keeps 15 characters
    pthread_setname_np(pthread_self(), name.left(kThreadNameMax).toUtf8().constData());
}

} // namespace

ProResEncoder defaultProResEncoder()
{
    return fastestProResKernel() != ProResKernel::Plain ? ProResEncoder::Builtin : ProResEncoder::Kostya;
}

int proResQuantiser(ProResProfile profile)
{
    // prores_ks runs with our encoder's fixed quantisers: FFmpeg's own rate control is far too slow.
    return prores::kQuantiserScale[size_t(profile)];
}

// Every writer thread of the process. A thread is joined once it has ended (by the next start, or by
// waitForWriters), so quitting can wait until every movie is closed.
class WriterThreads {
public:
    static WriterThreads& shared()
    {
        static WriterThreads* const threads = new WriterThreads; // lives as long as the process
        return *threads;
    }

    void start(std::function<void()> body)
    {
        std::lock_guard lock(m_mutex);
        joinEndedLocked();
        ++m_atWork;
        m_threads.emplace_back([this, body = std::move(body)]() mutable {
            body();
            body = nullptr;
            std::lock_guard lock(m_mutex);
            m_ended.push_back(std::this_thread::get_id());
            --m_atWork;
            m_changed.notify_all();
        });
    }

    int atWork() const
    {
        std::lock_guard lock(m_mutex);
        return m_atWork;
    }

    bool waitForAll(int timeoutMs)
    {
        std::unique_lock lock(m_mutex);
        const bool done = m_changed.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)),
                                             [this] { return m_atWork == 0; });
        joinEndedLocked();
        return done;
    }

private:
    // Joins the threads that have run their body: each only returns then, so no join waits for long.
    void joinEndedLocked()
    {
        for (const std::thread::id id : m_ended) {
            const auto it = std::find_if(m_threads.begin(), m_threads.end(),
                                         [id](const std::thread& t) { return t.get_id() == id; });
            if (it != m_threads.end()) {
                it->join();
                m_threads.erase(it);
            }
        }
        m_ended.clear();
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::thread> m_threads;     // started and not joined
    std::vector<std::thread::id> m_ended;   // of those, ended their body
    int m_atWork = 0;
};

int64_t MovieWriter::spaceToStart(const MovieWriterSettings& s)
{
    if (s.width <= 0 || s.height <= 0 || s.frameDuration <= 0 || s.timeScale <= 0) {
        return kFinishingRoomBytes;
    }
    const double framesPerSecond = double(s.timeScale) / double(s.frameDuration);
    const double pictureBytesPerSecond = kNominalMbitPerSecond[size_t(s.profile)] * 1e6 / 8.0
                                         * (double(s.width) * s.height * framesPerSecond / kNominalPixelsPerSecond);
    const double fragmentSeconds = kFragmentMicroseconds / 1e6;
    // The muxer closes a fragment with the first frame past its length: one frame more than its seconds.
    const double pictureBytes = pictureBytesPerSecond * (fragmentSeconds + 1.0 / framesPerSecond);
    const double soundBytes = fragmentSeconds * MovieWriterSettings::kSampleRate * MovieWriterSettings::kBytesPerSampleFrame;
    return kSpaceMarginFactor * int64_t(std::ceil(pictureBytes + soundBytes)) + kFinishingRoomBytes;
}

int MovieWriter::writersAtWork() { return WriterThreads::shared().atWork(); }

bool MovieWriter::waitForWriters(int timeoutMs) { return WriterThreads::shared().waitForAll(timeoutMs); }

MovieWriter::MovieWriter(std::shared_ptr<MovieWriterCore> core) : m_core(std::move(core)) {}

std::unique_ptr<MovieWriter> MovieWriter::create(const MovieWriterSettings& settings, MovieWriterError* error)
{
    MovieWriterError ignored;
    error = error ? error : &ignored;
    auto core = std::make_shared<MovieWriterCore>();
    core->settings = settings;
    if (settings.frameDuration > 0 && settings.timeScale > 0) {
        // Queue depths in frames from their length in time: whole frames, rounded up.
        const auto framesIn = [&](int64_t timeScaleUnits) {
            return int((timeScaleUnits + settings.frameDuration - 1) / settings.frameDuration);
        };
        if (settings.videoQueueFrames <= 0) {
            core->settings.videoQueueFrames = std::max(MovieWriterSettings::kMinimumVideoQueueFrames,
                                                       framesIn(settings.timeScale / 2)); // half a second
        }
        if (settings.startQueueFrames <= 0) {
            core->settings.startQueueFrames = std::max(MovieWriterSettings::kMinimumStartQueueFrames,
                                                       framesIn(settings.timeScale)); // one second
        }
    }
    core->startFrames = settings.frameDuration > 0 ? (settings.timeScale + settings.frameDuration - 1) / settings.frameDuration : 0;
    if (settings.width <= 0 || settings.height <= 0 || settings.frameDuration <= 0 || settings.timeScale <= 0) {
        *error = {MovieWriterStage::AddTrack, QStringLiteral("영상 크기나 프레임 레이트가 올바르지 않습니다")};
        return nullptr;
    }
    QFile::remove(settings.path); // a file already there is replaced; failing to remove it is not an error

    AVFormatContext* context = nullptr;
    const QByteArray path = QFile::encodeName(settings.path);
    const int result = avformat_alloc_output_context2(&context, nullptr, "mov", path.constData());
    core->output.reset(context);
    if (result < 0 || !context) {
        *error = {MovieWriterStage::Create, ffmpegFailure(QStringLiteral("동영상 파일을 준비할 수 없습니다"), result < 0 ? result : AVERROR(ENOMEM))};
        return nullptr;
    }
    core->packet.reset(av_packet_alloc());
    if (!core->packet) {
        *error = {MovieWriterStage::Create, ffmpegFailure(QStringLiteral("동영상 파일을 준비할 수 없습니다"), AVERROR(ENOMEM))};
        return nullptr;
    }
    if (!addVideoStream(*core, error) || !addAudioStream(*core, error)) {
        return nullptr;
    }
    if (!openOutput(*core, error)) {
        // A movie whose header could not be written is no movie: nothing of it stays on the disk.
        core->output.reset();
        QFile::remove(settings.path);
        return nullptr;
    }
    WriterThreads::shared().start([core]() mutable {
        nameThread(core->settings.threadName);
        core->run();
        core.reset(); // the thread owns the core until the movie is finished
    });
    return std::unique_ptr<MovieWriter>(new MovieWriter(std::move(core)));
}

MovieWriter::~MovieWriter()
{
    std::unique_lock lock(m_core->mutex);
    if (m_core->closed) {
        return;
    }
    lock.unlock();
    finish({});
}

// ---- caller's side: never blocks beyond pushing a pointer ----

bool MovieWriterCore::push(QueueItem&& item)
{
    {
        std::lock_guard lock(mutex);
        if (closed) {
            return false;
        }
        switch (item.kind) {
        case QueueItem::Kind::Video:
            if (starting && packetsWritten.load() >= startFrames && queuedVideo < settings.videoQueueFrames) {
                starting = false; // past the first second and caught up: the usual depth from now on
            }
            if (failed.load() || queuedVideo >= (starting ? std::max(settings.videoQueueFrames, settings.startQueueFrames)
                                                          : settings.videoQueueFrames)) {
                return false;
            }
            ++queuedVideo;
            break;
        case QueueItem::Kind::Audio:
            if (failed.load() || queuedAudio >= kAudioQueueLimit) {
                return false;
            }
            ++queuedAudio;
            break;
        case QueueItem::Kind::Finish:
            closed = true;
            break;
        case QueueItem::Kind::Cancel:
            closed = true;
            for (QueueItem& pending : queue) { // nothing queued is written any more
                av_buffer_unref(&pending.pcm);
            }
            queue.clear();
            queuedVideo = 0;
            queuedAudio = 0;
            break;
        }
        queue.push_back(std::move(item));
    }
    wake.notify_one();
    return true;
}

bool MovieWriter::appendVideo(PixelBufferRef frame, int64_t framePosition)
{
    const MovieWriterSettings& s = m_core->settings;
    if (!frame || frame->width() != s.width || frame->height() != s.height) {
        return false; // a frame of another size would overrun the encoder's planes
    }
    QueueItem item;
    item.kind = QueueItem::Kind::Video;
    item.frame = std::move(frame);
    item.position = framePosition;
    return m_core->push(std::move(item));
}

bool MovieWriter::appendAudio(const uint8_t* bytes, int64_t frameCount, int64_t samplePosition)
{
    if (!bytes || frameCount <= 0 || m_core->failed.load()) {
        return false;
    }
    const int64_t size = frameCount * MovieWriterSettings::kBytesPerSampleFrame;
    if (size > INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE) {
        return false;
    }
    QueueItem item;
    item.kind = QueueItem::Kind::Audio;
    item.position = samplePosition;
    item.sampleFrames = frameCount;
    item.pcm = av_buffer_alloc(size_t(size));
    if (!item.pcm) {
        return false;
    }
    std::memcpy(item.pcm->data, bytes, size_t(size));
    if (!m_core->push(std::move(item))) {
        av_buffer_unref(&item.pcm);
        return false;
    }
    return true;
}

void MovieWriter::finish(Completion completion)
{
    QueueItem item;
    item.kind = QueueItem::Kind::Finish;
    item.completion = std::move(completion);
    if (!m_core->push(std::move(item)) && item.completion) {
        item.completion(false, QStringLiteral("동영상 파일이 이미 닫혔습니다"));
    }
}

void MovieWriter::cancel()
{
    QueueItem item;
    item.kind = QueueItem::Kind::Cancel;
    m_core->push(std::move(item));
}

bool MovieWriter::hasFailed() const { return m_core->failed.load(); }

QString MovieWriter::errorMessage() const
{
    std::lock_guard lock(m_core->mutex);
    return m_core->error;
}

int64_t MovieWriter::packetsWritten() const { return m_core->packetsWritten.load(); }
int64_t MovieWriter::discardedFrames() const { return m_core->discarded.load(); }
int64_t MovieWriter::framesInFile() const { return m_core->framesInFile.load(); }
int64_t MovieWriter::lengthInFile() const { return m_core->lengthInFile.load(); }
bool MovieWriter::fileReadBack() const { return m_core->readBack.load(); }
bool MovieWriter::fileDeleted() const { return m_core->unlinked.load(); }

// ---- the writer's thread ----

void MovieWriterCore::fail(const QString& message)
{
    std::lock_guard lock(mutex);
    if (!failed.load()) {
        error = message;
        failed.store(true);
    }
}

void MovieWriterCore::warmPlanes()
{
    // The planes of every frame the encoder will hold at once, touched before the first frame needs them,
    // so that the first second does not pay for fresh memory frame by frame. Our own encoder has none.
    if (!encoder) {
        return;
    }
    const int inFlight = std::max(1, encoder->thread_count) + 2;
    std::vector<AVBufferRef*> held;
    for (int i = 0; i < inFlight; ++i) {
        for (int plane = 0; plane < 3; ++plane) {
            AVBufferRef* buffer = av_buffer_pool_get(planePools[plane].get());
            if (buffer) {
                std::memset(buffer->data, 0, size_t(buffer->size));
                held.push_back(buffer);
            }
        }
    }
    for (AVBufferRef*& buffer : held) {
        av_buffer_unref(&buffer);
    }
}

void MovieWriterCore::run()
{
    warmPlanes();
    for (;;) {
        QueueItem item;
        {
            std::unique_lock lock(mutex);
            while (queue.empty()) {
                wake.wait_for(lock, std::chrono::milliseconds(kIdleWaitMs));
            }
            item = std::move(queue.front());
            queue.pop_front();
            if (item.kind == QueueItem::Kind::Video) {
                --queuedVideo;
            } else if (item.kind == QueueItem::Kind::Audio) {
                --queuedAudio;
            }
        }
        switch (item.kind) {
        case QueueItem::Kind::Video:
            if (failed.load() || !writeVideo(item)) {
                discarded.fetch_add(1);
            }
            break;
        case QueueItem::Kind::Audio:
            if (!failed.load()) {
                writeAudio(item);
            }
            av_buffer_unref(&item.pcm);
            break;
        case QueueItem::Kind::Finish:
            finishFile(item.completion);
            return;
        case QueueItem::Kind::Cancel:
            encoder.reset();
            builtinEncoder.reset();
            output.reset(); // closes the file without a trailer; the caller removes it
            closePatchDescriptor();
            return;
        }
    }
}

bool MovieWriterCore::writeBuiltinVideo(QueueItem& item)
{
    AVPacket* pkt = packet.get();
    int allocated = 0;
    const bool encoded = builtinEncoder->encode(*item.frame, [pkt, &allocated](size_t size) -> uint8_t* {
        if (size > size_t(INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE)) {
            allocated = AVERROR(EINVAL);
            return nullptr;
        }
        allocated = av_new_packet(pkt, int(size));
        return allocated < 0 ? nullptr : pkt->data;
    });
    item.frame.reset(); // back to the card's pool at once
    if (!encoded) {
        av_packet_unref(pkt);
        fail(ffmpegFailure(QStringLiteral("영상을 인코딩할 수 없습니다"), allocated < 0 ? allocated : AVERROR(ENOMEM)));
        return false;
    }
    pkt->pts = pkt->dts = item.position;
    pkt->duration = 1;
    pkt->flags |= AV_PKT_FLAG_KEY;
    if (!writePacket(pkt, videoStream, videoTimeBase(settings))) {
        return false;
    }
    packetsWritten.fetch_add(1);
    tryTimecodePatch();
    return true;
}

bool MovieWriterCore::writeVideo(QueueItem& item)
{
    if (builtinEncoder) {
        return writeBuiltinVideo(item);
    }
    FramePtr frame(av_frame_alloc());
    if (!frame) {
        fail(ffmpegFailure(QStringLiteral("영상을 인코딩할 수 없습니다"), AVERROR(ENOMEM)));
        return false;
    }
    frame->format = pixelFormat;
    frame->width = settings.width;
    frame->height = settings.height;
    for (int plane = 0; plane < 3; ++plane) {
        // Pooled planes: a frame-threaded encoder still holds earlier frames while we fill the next.
        frame->buf[plane] = av_buffer_pool_get(planePools[plane].get());
        if (!frame->buf[plane]) {
            fail(ffmpegFailure(QStringLiteral("영상을 인코딩할 수 없습니다"), AVERROR(ENOMEM)));
            return false;
        }
        frame->data[plane] = frame->buf[plane]->data;
        frame->linesize[plane] = planeStride[plane];
    }
    const Planar10 planes{reinterpret_cast<uint16_t*>(frame->data[0]), reinterpret_cast<uint16_t*>(frame->data[1]),
                          reinterpret_cast<uint16_t*>(frame->data[2]), frame->linesize[0], frame->linesize[1], frame->linesize[2]};
    if (pixelFormat == AV_PIX_FMT_YUV444P10LE) {
        uyvyToYuv444p10(*item.frame, planes);
    } else {
        uyvyToYuv422p10(*item.frame, planes);
    }
    item.frame.reset(); // back to the card's pool at once
    frame->pts = item.position;
    // The ProRes frame headers take their colour tags from each frame, not from the codec context.
    frame->color_primaries = AVCOL_PRI_BT709;
    frame->color_trc = AVCOL_TRC_BT709;
    frame->colorspace = AVCOL_SPC_BT709;
    frame->color_range = AVCOL_RANGE_MPEG;
    frame->sample_aspect_ratio = AVRational{1, 1};
    const int result = avcodec_send_frame(encoder.get(), frame.get());
    if (result < 0) {
        fail(ffmpegFailure(QStringLiteral("영상을 인코딩할 수 없습니다"), result));
        return false;
    }
    return drainEncoder();
}

bool MovieWriterCore::drainEncoder()
{
    for (;;) {
        const int result = avcodec_receive_packet(encoder.get(), packet.get());
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
            return true;
        }
        if (result < 0) {
            fail(ffmpegFailure(QStringLiteral("영상을 인코딩할 수 없습니다"), result));
            return false;
        }
        if (packet->duration <= 0) {
            packet->duration = 1; // one frame duration in the encoder's time base
        }
        if (!writePacket(packet.get(), videoStream, encoder->time_base)) {
            return false;
        }
        packetsWritten.fetch_add(1);
        tryTimecodePatch();
    }
}

bool MovieWriterCore::writePacket(AVPacket* pkt, AVStream* stream, AVRational timeBase)
{
    // Video packets count in frame positions (the video time base): where this one ends.
    const bool video = stream == videoStream;
    const int64_t end = pkt->pts + std::max<int64_t>(pkt->duration, 1);
    // The muxer closes a fragment before it takes the packet that no longer fits: a fragment written now
    // holds every packet before this one.
    const int64_t framesBefore = videoPackets;
    const int64_t lengthBefore = videoLength;
    pkt->stream_index = stream->index;
    av_packet_rescale_ts(pkt, timeBase, stream->time_base);
    // av_write_frame, not the interleaving call: that would hold up to 10 s of video whenever audio is
    // missing; each fragment keeps one run per track anyway.
    const int result = av_write_frame(output.get(), pkt);
    av_packet_unref(pkt);
    if (result < 0) {
        fail(ffmpegFailure(QStringLiteral("파일에 쓸 수 없습니다"), result));
        return false;
    }
    if (video) {
        ++videoPackets;
        videoLength = std::max(videoLength, end);
    }
    return flushFragment(framesBefore, lengthBefore);
}

bool MovieWriterCore::flushFragment(int64_t framesBefore, int64_t lengthBefore)
{
    // The muxer keeps a fragment in memory and hands it to the file all at once: when the output has
    // grown, a fragment was just written. Pushed out of the 256 KiB output buffer at once, it reaches
    // the file whole, so a killed process loses at most the fragment in progress.
    AVIOContext* pb = output->pb;
    const int64_t written = avio_tell(pb);
    if (written == flushedTo) {
        return true;
    }
    avio_flush(pb);
    if (pb->error < 0) {
        fail(ffmpegFailure(QStringLiteral("파일에 쓸 수 없습니다"), pb->error));
        return false;
    }
    framesFlushed = framesBefore;
    lengthFlushed = lengthBefore;
    // Starts writing the fragment back to the disk now, without waiting, so that finishing a long take
    // never waits for minutes of media to reach the disk.
    sync_file_range(patchFd, flushedTo, written - flushedTo, SYNC_FILE_RANGE_WRITE);
    flushedTo = written;
    noticeUnlinked(); // the fragment went in; the take stops here when the file has no name left
    return true;
}

bool MovieWriterCore::noticeUnlinked()
{
    // A file with no name left on the disk (it, or its folder, was deleted) still takes every write, and
    // everything in it goes with the last descriptor: the take has to stop now, not when it ends.
    struct stat status {};
    if (unlinked.load() || fstat(patchFd, &status) != 0 || status.st_nlink != 0) {
        return unlinked.load();
    }
    unlinked.store(true);
    fail(QStringLiteral("녹화 중에 파일이 지워졌습니다: %1").arg(QFileInfo(settings.path).fileName()));
    return true;
}

bool MovieWriterCore::writeAudio(QueueItem& item)
{
    int64_t offset = 0;
    int64_t frames = item.sampleFrames;
    const int64_t gap = item.position - nextAudioSample;
    if (gap > kAudioJitterFrames) {
        // The mov muxer closes gaps in PCM timing by itself, pulling later sound early: pad with silence.
        if (!writeSilence(gap)) {
            return false;
        }
    } else if (gap < -kAudioJitterFrames) {
        offset = std::min(-gap, frames); // overlaps what is already written: trim its start
        frames -= offset;
    }
    if (frames <= 0) {
        return true;
    }
    AVPacket* pkt = packet.get();
    pkt->buf = av_buffer_ref(item.pcm);
    if (!pkt->buf) {
        fail(ffmpegFailure(QStringLiteral("소리를 기록할 수 없습니다"), AVERROR(ENOMEM)));
        return false;
    }
    pkt->data = item.pcm->data + offset * MovieWriterSettings::kBytesPerSampleFrame;
    pkt->size = int(frames * MovieWriterSettings::kBytesPerSampleFrame);
    pkt->pts = pkt->dts = nextAudioSample;
    pkt->duration = frames;
    pkt->flags |= AV_PKT_FLAG_KEY;
    nextAudioSample += frames;
    return writePacket(pkt, audioStream, AVRational{1, MovieWriterSettings::kSampleRate});
}

bool MovieWriterCore::writeSilence(int64_t frames)
{
    while (frames > 0) {
        const int64_t chunk = std::min<int64_t>(frames, kSilenceChunkFrames);
        AVPacket* pkt = packet.get();
        const int result = av_new_packet(pkt, int(chunk * MovieWriterSettings::kBytesPerSampleFrame));
        if (result < 0) {
            fail(ffmpegFailure(QStringLiteral("소리를 기록할 수 없습니다"), result));
            return false;
        }
        std::memset(pkt->data, 0, size_t(pkt->size));
        pkt->pts = pkt->dts = nextAudioSample;
        pkt->duration = chunk;
        pkt->flags |= AV_PKT_FLAG_KEY;
        nextAudioSample += chunk;
        frames -= chunk;
        if (!writePacket(pkt, audioStream, AVRational{1, MovieWriterSettings::kSampleRate})) {
            return false;
        }
    }
    return true;
}

void MovieWriterCore::tryTimecodePatch()
{
    // The movie box reaches the disk with the first fragment; fixing it then keeps the flags right even
    // in a take whose writer is killed before the trailer.
    if (timecodePatched || ++packetsSincePatchTry < kTimecodePatchInterval) {
        return;
    }
    packetsSincePatchTry = 0;
    timecodePatched = patchTimecodeFlags(patchFd, settings.timecodeFlags) == TimecodePatchResult::Patched;
}

void MovieWriterCore::finalize()
{
    if (packetsWritten.load() == 0) {
        return;
    }
    // Even after a failure (a full disk), what reached the disk becomes a regular movie when there is
    // room for its movie box; otherwise its whole fragments stay as they are and still play. The frames
    // the file was given whole are the take's; reading the file back checks them: it never adds to them,
    // and when the disk cannot give the file back, they stand as counted.
    const FinalizedMovie movie = finalizeFragmentedMovie(patchFd, settings.timecodeFlags, settings.finalizeHook);
    if (movie.hasMovie) {
        framesInFile.store(std::min(movie.videoSamples, framesFlushed));
        // The picture's length in frame durations, from the video track's own time scale.
        const __int128 scaled = __int128(movie.videoDuration) * settings.timeScale;
        const __int128 unit = __int128(movie.videoTimeScale) * settings.frameDuration;
        const int64_t length = unit > 0 ? int64_t((scaled + unit / 2) / unit) : movie.videoSamples;
        lengthInFile.store(std::min(length, lengthFlushed));
    } else if (movie.unreadable) {
        // Kept as it was written, with what the writer knows went into it whole.
        readBack.store(false);
        framesInFile.store(framesFlushed);
        lengthInFile.store(lengthFlushed);
    } // else not one whole frame lies in the file
    if (!movie.regular) {
        fail(movie.unreadable ? QStringLiteral("파일을 다시 읽을 수 없습니다: %1").arg(movie.error)
                              : QStringLiteral("파일을 마무리할 수 없습니다: %1").arg(movie.error));
    }
}

void MovieWriterCore::finishFile(const MovieWriter::Completion& completion)
{
    if (!failed.load() && encoder) {
        // Frame-threaded encoders still hold the last frames: drain them before the trailer.
        const int result = avcodec_send_frame(encoder.get(), nullptr);
        if (result < 0) {
            fail(ffmpegFailure(QStringLiteral("영상을 인코딩할 수 없습니다"), result));
        } else {
            drainEncoder();
        }
    }
    if (packetsWritten.load() > 0) {
        // Even after a failure, the trailer is tried: what reached the file stays playable either way.
        const int result = av_write_trailer(output.get());
        if (result < 0) {
            fail(ffmpegFailure(QStringLiteral("파일을 마무리할 수 없습니다"), result));
        } else {
            avio_flush(output->pb);
            if (output->pb->error < 0) {
                fail(ffmpegFailure(QStringLiteral("파일에 쓸 수 없습니다"), output->pb->error));
            } else if (!failed.load()) {
                framesFlushed = videoPackets; // the last fragment went with the trailer
                lengthFlushed = videoLength;
            }
        }
    }
    encoder.reset();
    builtinEncoder.reset();
    output.reset(); // closes the file
    if (noticeUnlinked()) {
        // Deleted while it was written (its folder removed, say): what it held goes with the last descriptor.
        framesInFile.store(framesFlushed);
        lengthInFile.store(lengthFlushed);
    } else {
        finalize();
    }
    bool success = !failed.load();
    if (unlinked.load() || !readBack.load()) {
        // Nothing left to remove or to patch, or nothing the disk lets us touch.
    } else if (framesInFile.load() == 0) {
        // Not one frame reached the file: there is no movie to keep. Reported with the writer's error,
        // or none when there was none.
        QFile::remove(settings.path);
        success = false;
    } else if (patchTimecodeFlags(patchFd, settings.timecodeFlags) != TimecodePatchResult::Patched) {
        fail(QStringLiteral("타임코드 트랙을 마무리할 수 없습니다: %1").arg(QFileInfo(settings.path).fileName()));
        success = false;
    }
    closePatchDescriptor();
    QString message;
    {
        std::lock_guard lock(mutex);
        message = error;
    }
    if (completion) {
        completion(success, message);
    }
}

void MovieWriterCore::closePatchDescriptor()
{
    if (patchFd >= 0) {
        close(patchFd);
        patchFd = -1;
    }
}

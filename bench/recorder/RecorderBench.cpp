// Recorder speed: first our ProRes encoder and prores_ks side by side on the same noisy UYVY frames (cost
// per frame on one thread and on all cores, bytes per frame, PSNR after FFmpeg's decoder), then the
// recorder against the ffmpeg CLI, then four recorders at once, flat out and in real time, with each
// encoder. Prints frames per second and ratios; not a test.
// With --long-take <seconds>: only the finish of one long 1080p29.97 HQ take written flat out, timed from
// the finish call to the finished file, with the file's growth while finishing.
#include "Media/EncoderPool.h"
#include "Media/FFmpegUtil.h"
#include "Media/MovieWriter.h"
#include "Media/ProResFrameEncoder.h"
#include "Media/ProResTables.h"
#include "Media/UyvyToPlanar.h"
#include "Record/Recorder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <future>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

// Feeding loops index the pictures modulo their number, so a run of any length keeps only these
// eight in memory.
constexpr int kDistinctFrames = 8;
constexpr int kFinishTimeoutSeconds = 300;
// Frame i starts at i * 1001 / 30000 seconds, so frame 30 starts at 1.001 s. Whole ticks keep the
// timestamps free of rounding drift.
const FrameRate kRate{1001, 30000};

struct Flavour {
    ProResProfile profile;
    const char* name;
};
// The order matters: main picks entries by position (0 is Proxy, 3 is HQ, 4 is 4444). The
// --flavour option, in contrast, compares with the numeric value of the profile.
const Flavour kFlavours[] = {
    {ProResProfile::Proxy, "422 Proxy"},
    {ProResProfile::LT, "422 LT"},
    {ProResProfile::Standard, "422"},
    {ProResProfile::HQ, "422 HQ"},
    {ProResProfile::FourFourFourFour, "4444"},
};

// Camera-like pictures: a gradient with moderate noise that changes every frame.
std::vector<PixelBufferRef> makeFrames(int width, int height)
{
    std::vector<PixelBufferRef> frames;
    // A fixed start value makes the pictures identical in each run and for each encoder at a given
    // size. The state carries on from frame to frame, so the noise does not repeat between them.
    uint32_t state = 12345;
    for (int f = 0; f < kDistinctFrames; ++f) {
        PixelBufferRef frame = PixelBufferRef::makeStandalone(width, height);
        for (int y = 0; y < height; ++y) {
            uint8_t* row = frame->row(y);
            for (int x = 0; x < width * 2; ++x) {
                // A linear congruential step that relies on unsigned wrap-around. The noise below
                // is taken from the top bits, since the low bits of such a generator repeat after
                // short periods.
                state = state * 1664525u + 1013904223u;
                // In UYVY the odd bytes are luma and the even ones chroma, so x / 2 is the pixel
                // column for luma. Luma runs diagonally through 16 to 234 and moves by 7 pixels
                // per frame; the last % 219 wraps it. At 1920x1080 the sum 3047 in the last corner
                // of frame 7 gives 222, wrapped to 3, so luma 19. Chroma goes from 96 at the top
                // to 159 at the bottom.
                const int base = (x % 2) ? 16 + ((x / 2 + y + f * 7) * 219) / (width + height) % 219 : 128 + (y * 64) / height - 32;
                // Sensor-like noise: about ±4 on luma, ±2 on chroma.
                const int noise = (x % 2) ? int(state >> 29) - 4 : int(state >> 30) - 2;
                // Keeps the bytes off 0 and 255, which 8-bit digital video reserves for timing
                // codes.
                row[x] = uint8_t(std::clamp(base + noise, 1, 254));
            }
        }
        frames.push_back(frame);
    }
    return frames;
}


const char* encoderName(ProResEncoder encoder)
{
    switch (encoder) {
    case ProResEncoder::Builtin: return "builtin";
    case ProResEncoder::Kostya: return "prores_ks";
    case ProResEncoder::Anatoliy: return "prores_aw";
    }
    return "?";
}

// The one-minute load average, or -1 when the system gives none. It is printed next to the figures
// so that a result taken on a busy machine can be recognised.
double loadNow()
{
    double load[3] = {};
    return getloadavg(load, 3) > 0 ? load[0] : -1;
}

// 10-bit planes of a picture, tightly packed.
struct Planes {
    // Widths count samples, not bytes. One height is enough for the three planes because 4:2:2
    // halves chroma only horizontally.
    int widths[3] = {};
    int height = 0;
    std::vector<uint16_t> plane[3];
    // The strides are in bytes, two per sample. The pointers lead into the vectors, so they hold
    // only while this object lives and its planes are not resized.
    Planar10 out()
    {
        return {plane[0].data(), plane[1].data(), plane[2].data(), ptrdiff_t(widths[0]) * 2, ptrdiff_t(widths[1]) * 2,
                ptrdiff_t(widths[2]) * 2};
    }
};

// Chroma width is rounded up for 4:2:2, so an odd width of 1921 gives 961 chroma samples and the
// last pixel keeps its colour.
Planes makePlanes(int width, int height, bool fourFourFour)
{
    Planes p;
    const int chroma = fourFourFour ? width : (width + 1) / 2;
    p.widths[0] = width;
    p.widths[1] = p.widths[2] = chroma;
    p.height = height;
    for (int i = 0; i < 3; ++i) {
        p.plane[i].resize(size_t(p.widths[i]) * height);
    }
    return p;
}

// The reference for decodedPsnr: the UYVY picture brought to 10 bits in the chroma layout of the
// flavour, so that source and decoded planes have equal widths and can be compared sample by
// sample.
Planes sourcePlanes(const PixelBuffer& frame, bool fourFourFour)
{
    Planes p = makePlanes(frame.width(), frame.height(), fourFourFour);
    if (fourFourFour) {
        uyvyToYuv444p10(frame, p.out());
    } else {
        uyvyToYuv422p10(frame, p.out());
    }
    return p;
}

// Decodes one ProRes frame with FFmpeg's decoder and returns its PSNR (peak 1023, all planes) against the
// source; the decoder's 12-bit 4:4:4 planes are compared at 10 bits. -1 when it does not decode.
double decodedPsnr(const uint8_t* data, int size, const Planes& source, const char* fourCC)
{
    const AVCodec* codec = avcodec_find_decoder_by_name("prores");
    CodecContextPtr context(avcodec_alloc_context3(codec));
    // A bare packet has no container to name its flavour, so the four-character code is set by
    // hand; the decoder derives the profile and the bit depth from it.
    context->codec_tag = MKTAG(fourCC[0], fourCC[1], fourCC[2], fourCC[3]);
    context->width = source.widths[0];
    context->height = source.height;
    // With frame threads a decoder may hold pictures back. One thread makes the single send and
    // the single receive below enough to get the picture.
    context->thread_count = 1;
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    if (avcodec_open2(context.get(), codec, nullptr) < 0 || av_new_packet(packet.get(), size) < 0) {
        return -1;
    }
    // Copied instead of pointing the packet at the caller's bytes, because FFmpeg decoders may
    // read past the end and av_new_packet adds the zeroed padding they need.
    std::copy(data, data + size, packet->data);
    if (avcodec_send_packet(context.get(), packet.get()) < 0 || avcodec_receive_frame(context.get(), frame.get()) < 0) {
        return -1;
    }
    // 12-bit samples are four times as large as 10-bit ones, so they lose two bits before the
    // comparison.
    const int shift = frame->format == AV_PIX_FMT_YUV444P12LE || frame->format == AV_PIX_FMT_YUV422P12LE ? 2 : 0;
    double squared = 0;
    size_t count = 0;
    for (int plane = 0; plane < 3; ++plane) {
        for (int y = 0; y < source.height; ++y) {
            // The step to the next row is made in bytes and before the sample type is used,
            // because linesize may include padding beyond the visible width.
            const auto* line = reinterpret_cast<const uint16_t*>(frame->data[plane] + ptrdiff_t(y) * frame->linesize[plane]);
            const uint16_t* reference = source.plane[plane].data() + size_t(y) * source.widths[plane];
            for (int x = 0; x < source.widths[plane]; ++x) {
                // Adding 2 rounds to the nearest value instead of cutting off: the 12-bit sample
                // 2050 becomes 513, where a plain shift would give 512.
                const int value = shift ? (line[x] + 2) >> 2 : line[x];
                const double d = value - reference[x];
                squared += d * d;
            }
            count += size_t(source.widths[plane]);
        }
    }
    // Identical pictures would divide by zero, so they get a fixed 99 dB. Otherwise a mean squared
    // error of 1 gives about 60.2 dB.
    return squared == 0 ? 99.0 : 10 * std::log10(1023.0 * 1023.0 / (squared / double(count)));
}

// CPU time of the calling thread: on a shared machine, what one encode costs regardless of how often the
// thread was scheduled.
double threadCpuMs()
{
    // Counts only work done by the calling thread. Work that an encoder passes to other threads is
    // missing, which is why the all-cores figures use wall time.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The two times come from different clocks: msPerFrameOneThread is CPU time of the calling thread,
// msPerFrameAllCores is elapsed time. Dividing one by the other therefore does not give an exact
// speed-up.
struct EncoderFigures {
    double msPerFrameOneThread = 0;
    double msPerFrameAllCores = 0;
    double bytesPerFrame = 0;
    double psnr = 0;
};

// Our encoder on the card's frames: on the calling thread alone, then on the shared pool.
EncoderFigures measureBuiltin(const std::vector<PixelBufferRef>& frames, ProResProfile profile, int count,
                              ProResKernel kernel = fastestProResKernel())
{
    EncoderFigures figures;
    const int width = frames[0]->width();
    const int height = frames[0]->height();
    // A pool of size 0 leaves the work on the calling thread, the one whose CPU time is measured.
    EncoderPool alone(0);
    for (EncoderPool* pool : {&alone, &EncoderPool::shared()}) {
        ProResFrameSettings settings;
        settings.width = width;
        settings.height = height;
        settings.profile = profile;
        settings.kernel = kernel;
        settings.pool = pool;
        ProResFrameEncoder encoder(settings);
        std::vector<uint8_t> out;
        double bytes = 0;
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = threadCpuMs();
        for (int i = 0; i < count; ++i) {
            out = encoder.encode(*frames[size_t(i) % frames.size()]);
            bytes += double(out.size());
        }
        // The first pass is timed by CPU clock and the second by wall clock. Both passes set
        // bytesPerFrame, and the value of the second one stays.
        if (pool == &alone) {
            figures.msPerFrameOneThread = (threadCpuMs() - cpuStart) / count;
        } else {
            figures.msPerFrameAllCores = timer.nsecsElapsed() / 1e6 / count;
        }
        figures.bytesPerFrame = bytes / count;
    }
    // Quality is measured in a pass of its own, once per distinct picture, so that decoding and
    // comparing do not enter the timings above.
    ProResFrameEncoder encoder({width, height, profile, kernel});
    double psnrSum = 0;
    for (const PixelBufferRef& frame : frames) {
        const auto out = encoder.encode(*frame);
        psnrSum += decodedPsnr(out.data(), int(out.size()), sourcePlanes(*frame, isFourFourFour(profile)),
                               proResFourCC(profile));
    }
    figures.psnr = psnrSum / double(frames.size());
    return figures;
}

// prores_ks with the writer's fixed quantiser, on one thread or FFmpeg's choice (0).
CodecContextPtr openKostya(int width, int height, ProResProfile profile, int threads)
{
    const AVCodec* codec = avcodec_find_encoder_by_name("prores_ks");
    CodecContextPtr context(avcodec_alloc_context3(codec));
    context->width = width;
    context->height = height;
    context->pix_fmt = isFourFourFour(profile) ? AV_PIX_FMT_YUV444P10LE : AV_PIX_FMT_YUV422P10LE;
    context->time_base = AVRational{1001, 30000};
    // With this flag global_quality sets a fixed quantiser in place of a bit-rate target.
    context->flags |= AV_CODEC_FLAG_QSCALE;
    // FFmpeg expects this value in lambda units, hence the factor FF_QP2LAMBDA on the plain
    // quantiser.
    context->global_quality = proResQuantiser(profile) * FF_QP2LAMBDA;
    context->thread_count = threads;
    // The profile travels in a dictionary as one of the encoder's options. Opening may leave
    // entries behind, so the dictionary is freed whether or not it succeeded.
    AVDictionary* options = nullptr;
    av_dict_set_int(&options, "profile", int(profile), 0);
    const int opened = avcodec_open2(context.get(), codec, &options);
    av_dict_free(&options);
    // Null tells the caller that the encoder could not be opened; the context is then released by
    // its smart pointer.
    return opened < 0 ? nullptr : std::move(context);
}

// Fed as the writer feeds it: our UYVY conversion, then the encoder. Calls sink with each packet.
void encodeKostya(AVCodecContext* context, const std::vector<PixelBufferRef>& frames, int count,
                  const std::function<void(const AVPacket&)>& sink)
{
    const bool fourFourFour = context->pix_fmt == AV_PIX_FMT_YUV444P10LE;
    FramePtr input(av_frame_alloc());
    input->format = context->pix_fmt;
    input->width = context->width;
    input->height = context->height;
    av_frame_get_buffer(input.get(), 64);
    PacketPtr packet(av_packet_alloc());
    // One turn more than there are frames: with count 3, turns 0 to 2 send pictures and turn 3
    // sends null, which makes the encoder hand out what it still holds. A context drained like
    // this takes no further frames, so each measurement opens a new one.
    for (int i = 0; i <= count; ++i) {
        if (i < count) {
            // The encoder may still hold a reference to the previous picture. This call then gives
            // the frame new buffers, without which the conversion would overwrite a picture that
            // is being encoded.
            av_frame_make_writable(input.get());
            const PixelBuffer& frame = *frames[size_t(i) % frames.size()];
            // Built anew for each frame, after the call above, because that call can replace the
            // plane pointers. The strides are FFmpeg's own and may be wider than the row.
            const Planar10 out{reinterpret_cast<uint16_t*>(input->data[0]), reinterpret_cast<uint16_t*>(input->data[1]),
                               reinterpret_cast<uint16_t*>(input->data[2]), input->linesize[0], input->linesize[1],
                               input->linesize[2]};
            fourFourFour ? uyvyToYuv444p10(frame, out) : uyvyToYuv422p10(frame, out);
            input->pts = i;
            avcodec_send_frame(context, input.get());
        } else {
            avcodec_send_frame(context, nullptr);
        }
        // A negative result means either that more input is needed or that the drain is complete;
        // both end the loop. With several threads a turn may yield no packet at first and several
        // at the end.
        while (avcodec_receive_packet(context, packet.get()) >= 0) {
            // The packet is released right after the call, so a sink must use or copy the data
            // before it returns.
            sink(*packet);
            av_packet_unref(packet.get());
        }
    }
}

// The counterpart of measureBuiltin: one thread by CPU time, then FFmpeg's own thread count by
// wall time, then a separate quality pass. The times include the conversion from UYVY, as this
// encoder cannot take the packed frames directly.
EncoderFigures measureKostya(const std::vector<PixelBufferRef>& frames, ProResProfile profile, int count)
{
    EncoderFigures figures;
    const int width = frames[0]->width();
    const int height = frames[0]->height();
    for (int threads : {1, 0}) {
        CodecContextPtr context = openKostya(width, height, profile, threads);
        if (!context) {
            // Leaves the figures as far as they were filled; they are all zero when the first open
            // fails.
            return figures;
        }
        double bytes = 0;
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = threadCpuMs();
        encodeKostya(context.get(), frames, count, [&](const AVPacket& packet) { bytes += packet.size; });
        if (threads == 1) {
            figures.msPerFrameOneThread = (threadCpuMs() - cpuStart) / count;
        } else {
            figures.msPerFrameAllCores = timer.nsecsElapsed() / 1e6 / count;
        }
        figures.bytesPerFrame = bytes / count;
    }
    // The contexts used for timing have been drained, so the quality pass needs its own.
    CodecContextPtr context = openKostya(width, height, profile, 0);
    double psnrSum = 0;
    size_t index = 0;
    encodeKostya(context.get(), frames, int(frames.size()), [&](const AVPacket& packet) {
        // Pairs packets with sources by order of arrival. This holds because each ProRes picture
        // is coded on its own and gives one packet, in input order.
        const Planes source = sourcePlanes(*frames[index++], isFourFourFour(profile));
        psnrSum += decodedPsnr(packet.data, packet.size, source, proResFourCC(profile));
    });
    figures.psnr = psnrSum / double(frames.size());
    return figures;
}

// Our encoder and prores_ks side by side on the same frames.
void sideBySide(int width, int height, const Flavour& flavour, int count)
{
    const auto frames = makeFrames(width, height);
    const double loadBefore = loadNow();
    const EncoderFigures ours = measureBuiltin(frames, flavour.profile, count);
    const EncoderFigures theirs = measureKostya(frames, flavour.profile, count);
    // The cost ratio is theirs divided by ours, so 30 ms against 10 ms prints 3.0x. Bytes are
    // relative to prores_ks: 90 against 100 prints -10.0%. A positive PSNR difference means the
    // built-in encoder is closer to the source.
    std::printf("%-9s %4dx%-4d | builtin %6.2f ms/frame (CPU, 1 thread), %5.2f wall on all cores, %8.0f B/frame, %5.2f dB"
                " | prores_ks %6.2f ms, %5.2f, %8.0f B, %5.2f dB | cost %4.1fx lower, bytes %+5.1f%%, PSNR %+5.2f dB"
                " | load %.0f-%.0f\n",
                flavour.name, width, height, ours.msPerFrameOneThread, ours.msPerFrameAllCores, ours.bytesPerFrame,
                ours.psnr, theirs.msPerFrameOneThread, theirs.msPerFrameAllCores, theirs.bytesPerFrame, theirs.psnr,
                theirs.msPerFrameOneThread / ours.msPerFrameOneThread,
                100.0 * (ours.bytesPerFrame / theirs.bytesPerFrame - 1.0), ours.psnr - theirs.psnr, loadBefore, loadNow());
    // Output to a pipe or file is buffered in blocks; flushing lets each result appear as soon as
    // it is ready.
    std::fflush(stdout);
}

// Our encoder's transform paths on one thread.
void kernels(const Flavour& flavour, int count)
{
    const auto frames = makeFrames(1920, 1080);
    for (ProResKernel kernel : {ProResKernel::Plain, ProResKernel::Sse41, ProResKernel::Avx2}) {
        // Paths that cannot run here are left out of the output instead of being reported as
        // failures.
        if (!proResKernelAvailable(kernel)) {
            continue;
        }
        // This also runs the shared-pool pass, whose time is not printed. The PSNR is shown so
        // that a faster path that loses quality stands out.
        const EncoderFigures figures = measureBuiltin(frames, flavour.profile, count, kernel);
        std::printf("builtin %-6s %-9s 1920x1080: %6.2f ms/frame (CPU, 1 thread), %5.2f dB (load %.0f)\n",
                    proResKernelName(kernel), flavour.name, figures.msPerFrameOneThread, figures.psnr, loadNow());
        std::fflush(stdout);
    }
}

// Provides the input for the ffmpeg process: the same pictures the recorder gets, one after
// another without headers. The size is part of the name, so 1080p and 2160p files can exist side
// by side.
QString writeRawFile(const QTemporaryDir& dir, const std::vector<PixelBufferRef>& frames)
{
    const QString path = dir.filePath(QStringLiteral("frames_%1x%2.uyvy").arg(frames[0]->width()).arg(frames[0]->height()));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    for (const PixelBufferRef& frame : frames) {
        for (int y = 0; y < frame->height(); ++y) {
            // Written row by row, two bytes per pixel, so that any padding between rows stays out;
            // the rawvideo reader expects packed rows.
            file.write(reinterpret_cast<const char*>(frame->row(y)), frame->width() * 2);
        }
    }
    return path;
}

// Feeds count frames as fast as the recorder takes them (its queue holds them all) and returns the
// seconds from creation to the finished file.
double recordFlatOut(const QString& path, const std::vector<PixelBufferRef>& frames, ProResProfile profile, int count,
                     ProResEncoder encoder, int64_t* dropped)
{
    QElapsedTimer timer;
    timer.start();
    RecorderTuning tuning;
    tuning.encoder = encoder;
    // Room for all frames plus one, so that feeding without pauses does not overrun the queue.
    tuning.videoQueueFrames = count + 1;
    RecorderError error;
    auto recorder = Recorder::create(path, frames[0]->width(), frames[0]->height(), kRate, {1, 0, 0, 0, false}, profile, &error, tuning);
    if (!recorder) {
        std::printf("  recorder failed: %s\n", error.message.toUtf8().constData());
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        // Time is computed from the frame index and not summed up: frame 150 is at 150150 / 30000
        // = 5.005 s.
        recorder->appendVideo(frames[size_t(i) % frames.size()], MediaTime(int64_t(i) * kRate.frameDuration, kRate.timeScale));
    }
    *dropped = recorder->droppedFrames();
    std::promise<bool> done;
    auto future = done.get_future();
    // The result arrives through the callback, possibly on another thread; the promise carries it
    // back to this one.
    recorder->finish([&done](bool success, std::optional<RecorderError>) { done.set_value(success); });
    recorder.reset();
    // The wait comes first, so get() runs only when a value is there and cannot block beyond the
    // limit.
    if (future.wait_for(std::chrono::seconds(kFinishTimeoutSeconds)) != std::future_status::ready || !future.get()) {
        std::printf("  recorder did not finish\n");
        return -1;
    }
    return timer.nsecsElapsed() / 1e9;
}

// Times a complete ffmpeg process, including its start-up, on the raw file from writeRawFile.
// Returns seconds, or -1 when it fails.
double recordWithCli(const QString& raw, const QString& out, int width, int height, ProResProfile profile, int count,
                     ProResEncoder encoder)
{
    // Size, format and rate stand before -i because they describe the headerless input.
    // -stream_loop -1 repeats the few stored pictures without end, and only -frames:v stops the
    // process. -y lets it replace the movie of an earlier comparison.
    QStringList arguments{"-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "uyvy422",
                          "-s", QStringLiteral("%1x%2").arg(width).arg(height), "-r", "30000/1001",
                          "-stream_loop", "-1", "-i", raw, "-frames:v", QString::number(count)};
    // prores_ks gets the same quantiser table as openKostya, so that both sides do equal work;
    // prores_aw is given just its profile.
    if (encoder == ProResEncoder::Kostya) {
        arguments << "-c:v" << "prores_ks" << "-profile:v" << QString::number(int(profile)) << "-qscale:v"
                  << QString::number(proResQuantiser(profile));
    } else {
        arguments << "-c:v" << "prores_aw" << "-profile:v" << QString::number(int(profile));
    }
    // The fragment length is in microseconds, so 2000000 starts a new fragment about every two
    // seconds.
    arguments << "-pix_fmt" << (isFourFourFour(profile) ? "yuv444p10le" : "yuv422p10le")
              << "-frag_duration" << "2000000" << "-f" << "mov" << out;
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), arguments);
    // waitForFinished also returns false when the program could not be started, so a missing
    // ffmpeg ends here too.
    if (!process.waitForFinished(kFinishTimeoutSeconds * 1000) || process.exitCode() != 0) {
        std::printf("  ffmpeg failed: %s\n", process.readAllStandardError().constData());
        return -1;
    }
    return timer.nsecsElapsed() / 1e9;
}

// Runs the recorder first and the command line second on equal pictures. The file names are the
// same for each call, so the sizes have to be read before the next comparison.
void compare(const QTemporaryDir& dir, int width, int height, int count, const Flavour& flavour, ProResEncoder encoder)
{
    const auto frames = makeFrames(width, height);
    const QString raw = writeRawFile(dir, frames);
    int64_t dropped = 0;
    const double ours = recordFlatOut(dir.filePath("ours.mov"), frames, flavour.profile, count, encoder, &dropped);
    const double cli = recordWithCli(raw, dir.filePath("cli.mov"), width, height, flavour.profile, count, encoder);
    const qint64 ourSize = QFile(dir.filePath("ours.mov")).size();
    const qint64 cliSize = QFile(dir.filePath("cli.mov")).size();
    // The time ratio is recorder over ffmpeg, so a value below 1 means the recorder was faster: 3
    // s against 4 s prints 0.75x.
    std::printf("%-10s %4dx%-4d %-9s recorder %6.1f fps  ffmpeg %6.1f fps  time ratio %.2fx  dropped %lld  MB/frame %.2f vs %.2f\n",
                flavour.name, width, height, encoder == ProResEncoder::Kostya ? "prores_ks" : "prores_aw", count / ours,
                count / cli, ours / cli, static_cast<long long>(dropped), ourSize / 1e6 / count, cliSize / 1e6 / count);
    std::fflush(stdout);
}

// Four recorders fed at 29.97 with absolute deadlines, default queues: what a four-camera shoot does.
void fourInRealTime(const QTemporaryDir& dir, const Flavour& flavour, int seconds, ProResEncoder encoder,
                    int width = 1920, int height = 1080)
{
    constexpr int kCameras = 4;
    const auto frames = makeFrames(width, height);
    const double loadBefore = loadNow();
    std::vector<std::unique_ptr<Recorder>> recorders;
    for (int c = 0; c < kCameras; ++c) {
        RecorderError error;
        RecorderTuning tuning;
        tuning.threadName = QStringLiteral("rec/ch%1").arg(c);
        tuning.encoder = encoder;
        recorders.push_back(Recorder::create(dir.filePath(QStringLiteral("four_%1.mov").arg(c)), width, height, kRate,
                                             {1, 0, 0, 0, false}, flavour.profile, &error, tuning));
        if (!recorders.back()) {
            std::printf("  recorder failed: %s\n", error.message.toUtf8().constData());
            return;
        }
    }
    // Whole frames only: 10 seconds give 299 frames, 3 seconds give 89.
    const int count = int(seconds * 30000 / 1001);
    // Truncated to 33366666 ns, less than one nanosecond short per frame, which does not matter at
    // these lengths.
    const auto period = std::chrono::nanoseconds(int64_t(1e9 * 1001 / 30000));
    auto next = std::chrono::steady_clock::now();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        // Returns at once when the deadline has passed, so a late turn is caught up by the
        // following ones and the average rate holds.
        std::this_thread::sleep_until(next);
        next += period; // absolute deadlines: no drift
        for (auto& recorder : recorders) {
            recorder->appendVideo(frames[size_t(i) % frames.size()], MediaTime(int64_t(i) * kRate.frameDuration, kRate.timeScale));
        }
    }
    std::vector<std::future<bool>> done;
    int64_t dropped = 0;
    for (auto& recorder : recorders) {
        // Read before finish and reset, after which the recorder can no longer be asked.
        dropped += recorder->droppedFrames();
        // Shared with the callback, because each promise is created inside the loop while its
        // callback may run after that turn has ended.
        auto promise = std::make_shared<std::promise<bool>>();
        done.push_back(promise->get_future());
        recorder->finish([promise](bool success, std::optional<RecorderError>) { promise->set_value(success); });
        recorder.reset();
    }
    bool ok = true;
    for (auto& future : done) {
        // The old value of ok stands last on purpose: in front it would skip the wait for the
        // remaining recorders once one had failed.
        ok = future.wait_for(std::chrono::seconds(kFinishTimeoutSeconds)) == std::future_status::ready && future.get() && ok;
    }
    const double elapsed = timer.nsecsElapsed() / 1e9;
    std::printf("4 x %-9s %dx%d at 29.97, %-9s for %d s: %d frames each, dropped %lld of %d, finished %s in %.1f s"
                " (load %.0f-%.0f)\n",
                flavour.name, width, height, encoderName(encoder), seconds, count, static_cast<long long>(dropped),
                count * kCameras, ok ? "ok" : "FAILED", elapsed, loadBefore, loadNow());
    std::fflush(stdout);
}

// Four recorders flat out: the throughput each gets when all encode at once.
void fourFlatOut(const QTemporaryDir& dir, const Flavour& flavour, int count, ProResEncoder encoder,
                 int width = 1920, int height = 1080)
{
    const auto frames = makeFrames(width, height);
    const double loadBefore = loadNow();
    std::vector<std::future<double>> runs;
    for (int c = 0; c < 4; ++c) {
        // launch::async gives each recorder a feeding thread of its own; the default policy could
        // run them one after another inside get(). The index is captured by value because the loop
        // changes it, and the rest by reference because get() below is called before the function
        // returns.
        runs.push_back(std::async(std::launch::async, [&, c] {
            int64_t dropped = 0;
            return recordFlatOut(dir.filePath(QStringLiteral("flat_%1.mov").arg(c)), frames, flavour.profile, count,
                                 encoder, &dropped);
        }));
    }
    double slowest = 0;
    for (auto& run : runs) {
        // The printed rate is that of the slowest recorder: 150 frames in 5 s give 30.0 fps, just
        // above what live recording needs.
        slowest = std::max(slowest, run.get());
    }
    std::printf("4 x %-9s %dx%d flat out, %-9s: %.1f fps each (needs 29.97) (load %.0f-%.0f)\n", flavour.name,
                width, height, encoderName(encoder), count / slowest, loadBefore, loadNow());
    std::fflush(stdout);
}

// The top-level box types and sizes of a movie, as "type size" words.
QString topLevelBoxes(const QString& path, qint64* lastBoxSize)
{
    QFile file(path);
    QStringList words;
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QMap<QString, int> counts;
    // Jumps from header to header without reading the contents, so even a movie of many gigabytes
    // is walked quickly. A box needs at least 8 bytes, 4 for the size and 4 for the type.
    for (qint64 offset = 0; offset + 8 <= file.size();) {
        file.seek(offset);
        const QByteArray header = file.read(16);
        quint64 size = qFromBigEndian<quint32>(header.constData());
        // A size of 1 means that the real length follows the type as a 64-bit number, which is why
        // 16 bytes were read; large media boxes use this form.
        if (size == 1) {
            size = qFromBigEndian<quint64>(header.constData() + 8);
        }
        // A smaller size cannot even cover its own header. Stopping here also prevents an endless
        // loop on 0, which would never advance the offset.
        if (size < 8) {
            break;
        }
        ++counts[QString::fromLatin1(header.mid(4, 4))];
        *lastBoxSize = qint64(size);
        offset += qint64(size);
    }
    for (auto it = counts.begin(); it != counts.end(); ++it) {
        // The number is how often the type occurs, not its length: three boxes of type moof give
        // "moof 3". The map sorts by type, so the words do not show the order in the file.
        words << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
    }
    return words.join(QStringLiteral(", "));
}

// One long HQ take written as fast as the encoder goes (smooth pictures, so that it takes minutes, not
// hours, and a few GB), then finished: how long the finish takes and how much the file grows by it.
void longTake(const QTemporaryDir& dir, int seconds)
{
    constexpr int kWidth = 1920;
    constexpr int kHeight = 1080;
    // Multiplied in 64 bits, as a plain int would overflow above 71582 seconds. The default 600
    // seconds give 17982 frames.
    const int count = int(int64_t(seconds) * 30000 / 1001);
    std::vector<PixelBufferRef> frames;
    for (int f = 0; f < kDistinctFrames; ++f) {
        PixelBufferRef frame = PixelBufferRef::makeStandalone(kWidth, kHeight);
        for (int y = 0; y < kHeight; ++y) {
            uint8_t* row = frame->row(y);
            for (int x = 0; x < kWidth * 2; ++x) {
                // The same moving luma ramp as in makeFrames, but without noise and with neutral
                // chroma, so that it compresses well.
                row[x] = uint8_t((x % 2) ? 16 + ((x / 2 + y + f * 7) * 219) / (kWidth + kHeight) % 219 : 128);
            }
        }
        frames.push_back(frame);
    }
    MovieWriterSettings settings;
    settings.path = dir.filePath(QStringLiteral("long_take.mov"));
    settings.width = kWidth;
    settings.height = kHeight;
    settings.profile = ProResProfile::HQ;
    settings.timecodeFrameNumber = 108000;
    settings.videoQueueFrames = count + 1; // every frame is queued at once (references, not copies)
    MovieWriterError error;
    auto writer = MovieWriter::create(settings, &error);
    if (!writer) {
        std::printf("  writer failed: %s\n", error.message.toUtf8().constData());
        return;
    }
    QElapsedTimer timer;
    timer.start();
    // Silence for the longest step: a frame lasts 1601.6 samples at 48 kHz, so a step is 1601 or
    // 1602, at 4 bytes each.
    QByteArray audio(1602 * 4, '\0');
    int64_t nextSample = 0;
    for (int i = 0; i < count; ++i) {
        writer->appendVideo(frames[size_t(i) % frames.size()], i);
        // Takes the difference of running totals, so the rounding never adds up. The first five
        // frames get 1601, 1602, 1601, 1602 and 1602 samples, together exactly 8008.
        const int64_t samples = (int64_t(i + 1) * 1001 * 48000 / 30000) - nextSample;
        // A refused block is offered again with the same position; nextSample moves on only after
        // it was accepted, so the audio has no gaps.
        while (!writer->appendAudio(reinterpret_cast<const uint8_t*>(audio.constData()), samples, nextSample)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1)); // the audio queue is short
        }
        nextSample += samples;
    }
    // Waits until the encoder has caught up, as at the end of a real take (a few frames in flight).
    int64_t last = -1;
    // Two equal counts half a second apart are taken to mean that the encoder is idle. Starting
    // from -1 makes sure of at least one wait.
    while (writer->packetsWritten() != last) {
        last = writer->packetsWritten();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    // Includes the last wait of half a second, in which no packet was written.
    const double writing = timer.nsecsElapsed() / 1e9;
    // Taken before finish is called, so that the difference from the later size is what finishing
    // added.
    const qint64 before = QFile(settings.path).size();
    std::promise<bool> done;
    auto future = done.get_future();
    // Restarted directly before the call, so the second figure covers the finish alone.
    timer.restart();
    writer->finish([&done](bool success, const QString& message) {
        if (!success) {
            std::printf("  finish failed: %s\n", message.toUtf8().constData());
        }
        done.set_value(success);
    });
    const bool ok = future.wait_for(std::chrono::seconds(kFinishTimeoutSeconds)) == std::future_status::ready && future.get();
    const double finishing = timer.nsecsElapsed() / 1e9;
    // The writer is destroyed after the time is taken but before the size is read and the boxes
    // are walked.
    writer.reset();
    const qint64 after = QFile(settings.path).size();
    qint64 lastBox = 0;
    const QString boxes = topLevelBoxes(settings.path, &lastBox);
    std::printf("long take: %d frames 1080p29.97 HQ (%d s) written in %.1f s, %.2f GB; finish %s in %.3f s;\n"
                "  file before finish %lld bytes (last fragment still in memory), after %lld (+%lld); last box %lld bytes\n"
                "  top-level boxes: %s\n",
                count, seconds, writing, after / 1e9, ok ? "ok" : "FAILED", finishing, static_cast<long long>(before),
                static_cast<long long>(after), static_cast<long long>(after - before), static_cast<long long>(lastBox),
                boxes.toUtf8().constData());
    std::fflush(stdout);
}

// Compares the two conversions from UYVY to 10-bit 4:2:2 planes, both on the calling thread and
// into the same buffers, averaged over the runs.
void conversionCost()
{
    constexpr int kRuns = 100;
    const auto frames = makeFrames(1920, 1080);
    std::vector<uint16_t> y(1920 * 1080), cb(960 * 1080), cr(960 * 1080);
    const Planar10 planes{y.data(), cb.data(), cr.data(), 1920 * 2, 960 * 2, 960 * 2};
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kRuns; ++i) {
        uyvyToYuv422p10(*frames[size_t(i) % frames.size()], planes);
    }
    const double ours = timer.nsecsElapsed() / 1e6 / kRuns;
    // Source and target have the same size, so only the format changes; SWS_POINT asks for the
    // simplest filter.
    SwsContext* sws = sws_getContext(1920, 1080, AV_PIX_FMT_UYVY422, 1920, 1080, AV_PIX_FMT_YUV422P10LE, SWS_POINT, nullptr, nullptr, nullptr);
    // Restarted after the context was created, so that its set-up is not charged to the frames.
    timer.restart();
    for (int i = 0; i < kRuns; ++i) {
        const PixelBuffer& frame = *frames[size_t(i) % frames.size()];
        const uint8_t* src[1] = {frame.data()};
        const int srcStride[1] = {int(frame.bytesPerRow())};
        uint8_t* dst[3] = {reinterpret_cast<uint8_t*>(y.data()), reinterpret_cast<uint8_t*>(cb.data()), reinterpret_cast<uint8_t*>(cr.data())};
        const int dstStride[3] = {1920 * 2, 960 * 2, 960 * 2};
        sws_scale(sws, src, srcStride, 0, 1080, dst, dstStride);
    }
    const double scaler = timer.nsecsElapsed() / 1e6 / kRuns;
    sws_freeContext(sws);
    std::printf("UYVY -> yuv422p10le 1080p, one thread: ours %.2f ms, swscale %.2f ms per frame\n", ours, scaler);
    std::fflush(stdout);
}

} // namespace

// Parses the options, then runs the chosen sections one after another, so that they do not compete
// for the CPU. A failed run prints a message and the program goes on; the exit code stays 0.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The folder and its movies are removed when main returns, not between sections, so the
    // temporary volume needs room for the raw files and the movies together.
    QTemporaryDir dir;
    const bool quick = app.arguments().contains(QStringLiteral("--quick"));
    const int count1080 = quick ? 60 : 150;
    const int count2160 = quick ? 20 : 60;
    // --seconds <n>: the length of the real-time runs (10 s by default, 3 with --quick).
    const qsizetype secondsAt = app.arguments().indexOf(QStringLiteral("--seconds"));
    // A missing or unreadable number turns into 0 and is then raised to 1 second.
    const int realTimeSeconds = secondsAt >= 0 ? std::max(1, app.arguments().value(secondsAt + 1).toInt())
                                               : quick ? 3 : 10;

    double load[3] = {};
    if (getloadavg(load, 3) > 0) {
        std::printf("machine load average at start: %.1f (the figures below share the CPU with it)\n", load[0]);
    }
    if (const qsizetype at = app.arguments().indexOf(QStringLiteral("--long-take")); at >= 0) {
        // This mode replaces all the sections. Without a number after the option it takes 600
        // seconds; text that is not a number gives 1.
        longTake(dir, std::max(1, app.arguments().value(at + 1, QStringLiteral("600")).toInt()));
        return 0;
    }
    const QStringList args = app.arguments();
    // --only side|kernels|cli|flat|live|2160p: one section (all by default). 2160p: four 2160p recorders with
    // the built-in encoder, flat out and then in real time, in every flavour.
    const QString only = args.value(args.indexOf(QStringLiteral("--only")) + 1);
    const bool all = !args.contains(QStringLiteral("--only"));
    auto section = [&](const char* name) { return all || only == QLatin1String(name); };
    std::printf("builtin encoder: %s path, shared pool of %d threads\n", proResKernelName(fastestProResKernel()),
                EncoderPool::shared().threadCount());
    // --flavour <profile number>: the side-by-side section for that flavour at 1080p only, and the 2160p
    // section for that flavour alone.
    const int onlyFlavour = args.contains(QStringLiteral("--flavour"))
                                ? args.value(args.indexOf(QStringLiteral("--flavour")) + 1).toInt() : -1;
    if (section("side")) {
        for (const Flavour& flavour : kFlavours) {
            if (onlyFlavour < 0 || int(flavour.profile) == onlyFlavour) {
                sideBySide(1920, 1080, flavour, count1080);
            }
        }
        // Only Proxy and HQ, the two ends of the 4:2:2 range, are measured at 2160p, and only when
        // no single flavour was asked for.
        for (const Flavour& flavour : {kFlavours[0], kFlavours[3]}) {
            if (onlyFlavour < 0) {
                sideBySide(3840, 2160, flavour, count2160);
            }
        }
    }
    if (section("kernels")) {
        kernels(kFlavours[3], count1080);
    }
    if (section("cli")) {
        conversionCost();
        for (const Flavour& flavour : kFlavours) {
            compare(dir, 1920, 1080, count1080, flavour, ProResEncoder::Kostya);
        }
        // prores_aw is compared for Proxy and HQ only, at 1080p.
        for (const Flavour& flavour : {kFlavours[0], kFlavours[3]}) {
            compare(dir, 1920, 1080, count1080, flavour, ProResEncoder::Anatoliy);
        }
        for (const Flavour& flavour : {kFlavours[0], kFlavours[3]}) {
            compare(dir, 3840, 2160, count2160, flavour, ProResEncoder::Kostya);
        }
    }
    if (section("flat")) {
        for (ProResEncoder encoder : {ProResEncoder::Builtin, ProResEncoder::Kostya}) {
            for (const Flavour& flavour : {kFlavours[0], kFlavours[3], kFlavours[4]}) {
                fourFlatOut(dir, flavour, count1080, encoder);
            }
        }
    }
    if (section("live")) {
        for (ProResEncoder encoder : {ProResEncoder::Builtin, ProResEncoder::Kostya}) {
            for (const Flavour& flavour : {kFlavours[3], kFlavours[4]}) {
                fourInRealTime(dir, flavour, realTimeSeconds, encoder);
            }
        }
    }
    if (section("2160p")) {
        // All flat-out runs come before the real-time ones, so the throughput per flavour is known
        // when the live results appear.
        for (const Flavour& flavour : kFlavours) {
            if (onlyFlavour < 0 || int(flavour.profile) == onlyFlavour) {
                fourFlatOut(dir, flavour, count2160, ProResEncoder::Builtin, 3840, 2160);
            }
        }
        for (const Flavour& flavour : kFlavours) {
            if (onlyFlavour >= 0 && int(flavour.profile) != onlyFlavour) {
                continue;
            }
            fourInRealTime(dir, flavour, realTimeSeconds, ProResEncoder::Builtin, 3840, 2160);
        }
    }
    return 0;
}

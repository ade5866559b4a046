// Test helpers for our ProRes encoder: test pictures, FFmpeg's ProRes decoder with its warnings caught,
// prores_ks as the reference encoder, and PSNR against the source planes.
#pragma once

#include "Media/FFmpegUtil.h"
#include "Media/UyvyToPlanar.h"
#include "Platform/PixelBuffer.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace prorestest {

// Makes 8-bit UYVY frames, widens them to 10-bit planes and runs them through FFmpeg in both
// directions. A frame from makePicture goes to an encoder, the encoder's bytes go to decodeProRes,
// and psnr compares the result with sourcePlanes of the same frame, so both sides must share depth
// and chroma layout. encodeWithKostya feeds its encoder from sourcePlanes too, so it is measured
// against exactly what it was given. LogCatcher stands beside this path and replaces FFmpeg's
// process-wide log callback while it lives. The enumerators must stay consecutive from 0, since a
// test casts random numbers from 0 to 3 to Picture.
enum class Picture { Flat, Gradient, Noise, ColourBars };

inline const char* pictureName(Picture picture)
{
    switch (picture) {
    case Picture::Flat: return "flat";
    case Picture::Gradient: return "gradient";
    case Picture::Noise: return "noise";
    case Picture::ColourBars: return "bars";
    }
    return "?";
}

inline PixelBufferRef makePicture(Picture kind, int width, int height, uint32_t seed = 1)
{
    PixelBufferRef frame = PixelBufferRef::makeStandalone(width, height);
    // 75 % bars: white, yellow, cyan, green, magenta, red, blue (Y, Cb, Cr).
    static const uint8_t kBars[7][3] = {{180, 128, 128}, {168, 44, 136}, {145, 147, 44}, {133, 63, 52},
                                        {63, 193, 204}, {51, 109, 212}, {28, 212, 120}};
    // Unsigned arithmetic wraps, so a seed gives the same noise on every platform. The state runs
    // on from row to row, so rows differ.
    uint32_t state = seed * 2654435761u + 1;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = frame->row(y);
        // Two pixels share four bytes. An odd width rounds up: 721 pixels make 361 pairs, and the
        // last y1 lies outside the picture but is still written.
        for (int pair = 0; pair < (width + 1) / 2; ++pair) {
            uint8_t u = 128, y0 = 128, v = 128, y1 = 128;
            switch (kind) {
            case Picture::Flat:
                u = 90, y0 = y1 = 140, v = 160;
                break;
            case Picture::Gradient:
                // Luma rises from left to right, Cb rises from top to bottom and Cr falls from
                // left to right, all within video range. At width 1920 the last pixel gets 16 +
                // 1919 * 219 / 1920 = 234.
                y0 = uint8_t(16 + (pair * 2 * 219) / std::max(1, width));
                y1 = uint8_t(16 + ((pair * 2 + 1) * 219) / std::max(1, width));
                u = uint8_t(16 + (y * 224) / std::max(1, height));
                v = uint8_t(240 - (pair * 2 * 224) / std::max(1, width));
                break;
            case Picture::Noise: {
                auto next = [&state] {
                    state = state * 1664525u + 1013904223u;
                    // Uses the high byte, as the low bits of such a generator repeat quickly. The
                    // result stays within 1 to 254: 253 gives 254, and 254 starts again at 1.
                    return uint8_t(1 + (state >> 24) % 254);
                };
                u = next(), y0 = next(), v = next(), y1 = next();
                break;
            }
            case Picture::ColourBars: {
                // Picks the bar by the pair's first pixel, so colours change only between pairs.
                // At width 1920, pair 137 gives 1918 / 1920 = 0 and pair 138 gives 1932 / 1920 =
                // 1.
                const uint8_t* bar = kBars[std::min(6, pair * 2 * 7 / std::max(1, width))];
                y0 = y1 = bar[0], u = bar[1], v = bar[2];
                break;
            }
            }
            row[pair * 4] = u;
            row[pair * 4 + 1] = y0;
            row[pair * 4 + 2] = v;
            row[pair * 4 + 3] = y1;
        }
    }
    return frame;
}

// The frame as the 10-bit planes a ProRes encoder of this flavour takes (4:4:4 for profile 4).
struct Planes {
    int width = 0;
    int height = 0;
    int chromaWidth = 0;
    // Y, Cb and Cr, with rows packed without padding: sample x of row y is at y * w + x, where w
    // is width for Y and chromaWidth for the others.
    std::vector<uint16_t> plane[3];
};

inline Planes sourcePlanes(const PixelBuffer& frame, bool fourFourFour)
{
    Planes p;
    p.width = frame.width();
    p.height = frame.height();
    p.chromaWidth = fourFourFour ? p.width : (p.width + 1) / 2;
    p.plane[0].resize(size_t(p.width) * p.height);
    p.plane[1].resize(size_t(p.chromaWidth) * p.height);
    p.plane[2].resize(size_t(p.chromaWidth) * p.height);
    // Strides are in bytes, hence twice the sample count. The raw pointers are taken after the
    // resizes, which would otherwise invalidate them.
    const Planar10 out{p.plane[0].data(), p.plane[1].data(), p.plane[2].data(), ptrdiff_t(p.width) * 2,
                       ptrdiff_t(p.chromaWidth) * 2, ptrdiff_t(p.chromaWidth) * 2};
    if (fourFourFour) {
        uyvyToYuv444p10(frame, out);
    } else {
        uyvyToYuv422p10(frame, out);
    }
    return p;
}

// Messages FFmpeg logs at warning level or worse while a decoder runs.
class LogCatcher {
public:
    // The list is static and outlives each catcher, so leftovers from an earlier one are dropped
    // first. Only one catcher may live at a time: a second would clear the first's messages, and
    // its destructor would end the first's catching.
    LogCatcher()
    {
        std::lock_guard lock(mutex());
        messages().clear();
        av_log_set_callback(&LogCatcher::callback);
    }
    ~LogCatcher() { av_log_set_callback(av_log_default_callback); }
    std::vector<std::string> take()
    {
        std::lock_guard lock(mutex());
        // Moves the messages out and leaves an empty list, so a second call returns only what came
        // since.
        return std::exchange(messages(), {});
    }

private:
    static std::mutex& mutex()
    {
        // Function-local statics let the plain C callback reach this state without an object; the
        // lock covers messages logged from other threads.
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& messages()
    {
        static std::vector<std::string> m;
        return m;
    }
    static void callback(void*, int level, const char* format, va_list args)
    {
        // FFmpeg's levels grow as severity falls, so errors lie below AV_LOG_WARNING. A custom
        // callback gets every level and must filter for itself.
        if (level > AV_LOG_WARNING) {
            return;
        }
        char text[512];
        // Longer messages are cut to 511 characters and still terminated.
        vsnprintf(text, sizeof text, format, args);
        std::lock_guard lock(mutex());
        messages().push_back(text);
    }
};

struct Decoded {
    // While this is false, planes is empty and error holds the reason.
    bool ok = false;
    std::string error;
    AVPixelFormat format = AV_PIX_FMT_NONE;
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
    bool interlaced = false;
    Planes planes;
};

inline Decoded decodeProRes(const std::vector<uint8_t>& packetBytes, int width, int height, const char* fourCC)
{
    Decoded result;
    const AVCodec* codec = avcodec_find_decoder_by_name("prores");
    CodecContextPtr context(avcodec_alloc_context3(codec));
    context->width = width;
    context->height = height;
    // With frame threads the decoder could hold the picture back, and the single receive below
    // would find nothing yet.
    context->thread_count = 1;
    context->codec_tag = MKTAG(fourCC[0], fourCC[1], fourCC[2], fourCC[3]); // the decoder's profile
    if (avcodec_open2(context.get(), codec, nullptr) < 0) {
        result.error = "decoder did not open";
        return result;
    }
    PacketPtr packet(av_packet_alloc());
    // The packet's own buffer has the zeroed padding that FFmpeg's decoders may read past the end,
    // which the vector lacks.
    av_new_packet(packet.get(), int(packetBytes.size()));
    std::copy(packetBytes.begin(), packetBytes.end(), packet->data);
    packet->flags |= AV_PKT_FLAG_KEY;
    FramePtr frame(av_frame_alloc());
    int status = avcodec_send_packet(context.get(), packet.get());
    if (status >= 0) {
        status = avcodec_receive_frame(context.get(), frame.get());
    }
    if (status < 0) {
        result.error = ffmpegErrorText(status).toStdString();
        return result;
    }
    result.ok = true;
    result.format = AVPixelFormat(frame->format);
    result.primaries = frame->color_primaries;
    result.transfer = frame->color_trc;
    result.matrix = frame->colorspace;
    result.interlaced = frame->interlaced_frame != 0;
    // The decoder gives 12-bit planes for 4:4:4 flavours: compared at the source's 10 bits.
    const bool fourFourFour = result.format == AV_PIX_FMT_YUV444P10LE || result.format == AV_PIX_FMT_YUV444P12LE;
    const int shift = result.format == AV_PIX_FMT_YUV444P12LE || result.format == AV_PIX_FMT_YUV422P12LE ? 2 : 0;
    Planes& p = result.planes;
    p.width = frame->width;
    p.height = frame->height;
    p.chromaWidth = fourFourFour ? p.width : (p.width + 1) / 2;
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane == 0 ? p.width : p.chromaWidth;
        p.plane[plane].resize(size_t(w) * p.height);
        for (int y = 0; y < p.height; ++y) {
            // linesize is in bytes and may include padding, so the row is found on the byte
            // pointer before the cast.
            const auto* line = reinterpret_cast<const uint16_t*>(frame->data[plane] + ptrdiff_t(y) * frame->linesize[plane]);
            for (int x = 0; x < w; ++x) {
                // Going from 12 to 10 bits adds half a step before the shift: 2045 becomes 511 and
                // 2046 becomes 512. Plain truncation would darken the picture slightly and lower
                // the PSNR.
                p.plane[plane][size_t(y) * w + x] = uint16_t(shift ? (line[x] + (1 << (shift - 1))) >> shift : line[x]);
            }
        }
    }
    return result;
}

// prores_ks with the fixed quantiser the movie writer gives it.
inline std::vector<uint8_t> encodeWithKostya(const PixelBuffer& frame, int profile, int quantiser)
{
    const bool fourFourFour = profile == 4;
    const AVCodec* codec = avcodec_find_encoder_by_name("prores_ks");
    CodecContextPtr context(avcodec_alloc_context3(codec));
    context->width = frame.width();
    context->height = frame.height();
    context->pix_fmt = fourFourFour ? AV_PIX_FMT_YUV444P10LE : AV_PIX_FMT_YUV422P10LE;
    context->time_base = AVRational{1001, 30000};
    // This flag selects a constant quantiser, given in lambda units: a quantiser of 4 is passed as
    // 4 * 118 = 472.
    context->flags |= AV_CODEC_FLAG_QSCALE;
    context->global_quality = quantiser * FF_QP2LAMBDA;
    context->thread_count = 0;
    AVDictionary* options = nullptr;
    av_dict_set_int(&options, "profile", profile, 0);
    const int opened = avcodec_open2(context.get(), codec, &options);
    // avcodec_open2 leaves unused options in the dictionary, so it is freed before the early
    // return, on success and failure alike.
    av_dict_free(&options);
    if (opened < 0) {
        return {};
    }
    Planes source = sourcePlanes(frame, fourFourFour);
    FramePtr input(av_frame_alloc());
    input->format = context->pix_fmt;
    input->width = frame.width();
    input->height = frame.height();
    // Needs format, width and height set first. The alignment can make rows longer than the
    // picture, so the copy below goes row by row.
    av_frame_get_buffer(input.get(), 64);
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane == 0 ? source.width : source.chromaWidth;
        for (int y = 0; y < source.height; ++y) {
            std::copy_n(source.plane[plane].begin() + ptrdiff_t(y) * w, w,
                        reinterpret_cast<uint16_t*>(input->data[plane] + ptrdiff_t(y) * input->linesize[plane]));
        }
    }
    input->pts = 0;
    PacketPtr packet(av_packet_alloc());
    std::vector<uint8_t> bytes;
    // The null frame starts draining; without it an encoder with several threads could keep the
    // packet back and the loop below would end empty-handed.
    if (avcodec_send_frame(context.get(), input.get()) < 0 || avcodec_send_frame(context.get(), nullptr) < 0) {
        return {};
    }
    while (avcodec_receive_packet(context.get(), packet.get()) >= 0) {
        // One frame in gives one packet out, so assigning rather than appending is enough.
        bytes.assign(packet->data, packet->data + packet->size);
        av_packet_unref(packet.get());
    }
    return bytes;
}

// PSNR over all three planes (peak 1023); infinity for identical planes.
inline double psnr(const Planes& a, const Planes& b)
{
    double squared = 0;
    size_t count = 0;
    for (int plane = 0; plane < 3; ++plane) {
        // Compares only the common length and reports no mismatch, so callers check the dimensions
        // themselves.
        const size_t n = std::min(a.plane[plane].size(), b.plane[plane].size());
        for (size_t i = 0; i < n; ++i) {
            const double d = double(a.plane[plane][i]) - double(b.plane[plane][i]);
            squared += d * d;
        }
        count += n;
    }
    // Avoids dividing by zero, but empty planes end here as well and look like a perfect match;
    // check Decoded::ok first.
    if (squared == 0) {
        return INFINITY;
    }
    // Every sample off by one gives a mean square of 1 and so about 60.2 dB. All samples weigh the
    // same, so in 4:2:2 the two chroma planes together count about as much as luma.
    return 10 * std::log10(1023.0 * 1023.0 / (squared / double(count)));
}

} // namespace prorestest

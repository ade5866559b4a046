// RAII owners for FFmpeg objects and the one place where FFmpeg error codes become our messages.
#pragma once

#include <QString>

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

struct AVCodecContextDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct AVFrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct AVPacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct AVBufferPoolDeleter {
    void operator()(AVBufferPool* pool) const { av_buffer_pool_uninit(&pool); }
};
// Closes the output file (when the context opened one) and frees the muxer context.
struct AVOutputFormatContextDeleter {
    void operator()(AVFormatContext* context) const;
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, AVCodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, AVFrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, AVPacketDeleter>;
using BufferPoolPtr = std::unique_ptr<AVBufferPool, AVBufferPoolDeleter>;
using OutputContextPtr = std::unique_ptr<AVFormatContext, AVOutputFormatContextDeleter>;

// FFmpeg's description of an error code (av_strerror; av_err2str is a C compound literal).
QString ffmpegErrorText(int errorCode);

// "<what>: <FFmpeg's description>" — the message a failed FFmpeg call turns into.
QString ffmpegFailure(const QString& what, int errorCode);

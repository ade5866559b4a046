// RAII owners for FFmpeg objects and FFmpeg error texts.
#include "Media/FFmpegUtil.h"

extern "C" {
#include <libavutil/error.h>
}

void AVOutputFormatContextDeleter::operator()(AVFormatContext* context) const
{
    if (!context) {
        return;
    }
    // AVFMT_NOFILE formats never opened pb; for the others it is ours to close.
    if (context->oformat && !(context->oformat->flags & AVFMT_NOFILE)) {
        avio_closep(&context->pb);
    }
    avformat_free_context(context);
}

QString ffmpegErrorText(int errorCode)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(errorCode, text, sizeof text) < 0) {
        return QStringLiteral("FFmpeg error %1").arg(errorCode);
    }
    return QString::fromUtf8(text);
}

QString ffmpegFailure(const QString& what, int errorCode)
{
    return QStringLiteral("%1: %2").arg(what, ffmpegErrorText(errorCode));
}

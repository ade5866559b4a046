// ffprobe/ffmpeg runs and an independent QuickTime box reader for the recorder's tests.
#include "MovieProbe.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QtEndian>

namespace {

constexpr int kToolTimeoutMs = 60000;

QByteArray run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(kToolTimeoutMs) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished(kToolTimeoutMs);
        return {};
    }
    return process.readAllStandardOutput();
}

struct Box {
    QByteArray type;
    qsizetype payload = 0;
    qsizetype end = 0;
};

std::vector<Box> children(const QByteArray& data, qsizetype from, qsizetype to)
{
    std::vector<Box> boxes;
    qsizetype offset = from;
    while (offset + 8 <= to) {
        const auto* p = reinterpret_cast<const uchar*>(data.constData() + offset);
        quint64 size = qFromBigEndian<quint32>(p);
        qsizetype header = 8;
        if (size == 1 && offset + 16 <= to) {
            size = qFromBigEndian<quint64>(p + 8);
            header = 16;
        } else if (size == 0) {
            size = quint64(to - offset);
        }
        if (size < quint64(header) || offset + qsizetype(size) > to) {
            break;
        }
        boxes.push_back({data.mid(offset + 4, 4), offset + header, offset + qsizetype(size)});
        offset += qsizetype(size);
    }
    return boxes;
}

std::optional<Box> child(const QByteArray& data, const Box& parent, const char* type)
{
    for (const Box& box : children(data, parent.payload, parent.end)) {
        if (box.type == type) {
            return box;
        }
    }
    return std::nullopt;
}

} // namespace

QJsonObject probeMovie(const QString& path, bool countFrames)
{
    QStringList arguments{"-v", "error", "-print_format", "json", "-show_streams", "-show_format"};
    if (countFrames) {
        arguments << "-count_frames";
    }
    arguments << path;
    return QJsonDocument::fromJson(run(QStringLiteral("ffprobe"), arguments)).object();
}

QJsonObject streamOfType(const QJsonObject& probe, const QString& type)
{
    for (const QJsonValue& value : probe.value("streams").toArray()) {
        if (value.toObject().value("codec_type").toString() == type) {
            return value.toObject();
        }
    }
    return {};
}

std::vector<int16_t> decodeAudio(const QString& path)
{
    const QByteArray bytes = run(QStringLiteral("ffmpeg"), {"-v", "error", "-i", path, "-map", "0:a", "-f", "s16le", "-ac", "2", "-"});
    std::vector<int16_t> samples(size_t(bytes.size()) / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = qFromLittleEndian<qint16>(bytes.constData() + 2 * i);
    }
    return samples;
}

std::optional<TimecodeTrackBytes> readTimecodeTrack(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray data = file.readAll();
    const Box whole{"file", 0, data.size()};
    const auto moov = child(data, whole, "moov");
    if (!moov) {
        return std::nullopt;
    }
    for (const Box& trak : children(data, moov->payload, moov->end)) {
        if (trak.type != "trak") {
            continue;
        }
        auto stbl = child(data, trak, "mdia");
        for (const char* type : {"minf", "stbl"}) {
            stbl = stbl ? child(data, *stbl, type) : std::nullopt;
        }
        const auto stsd = stbl ? child(data, *stbl, "stsd") : std::nullopt;
        if (!stsd) {
            continue;
        }
        const qsizetype entry = stsd->payload + 8;
        if (entry + 34 > stsd->end || data.mid(entry + 4, 4) != "tmcd") {
            continue;
        }
        const auto* p = reinterpret_cast<const uchar*>(data.constData() + entry);
        TimecodeTrackBytes result;
        result.flags = qFromBigEndian<quint32>(p + 20);
        result.timeScale = qFromBigEndian<quint32>(p + 24);
        result.frameDuration = qFromBigEndian<quint32>(p + 28);
        result.frameQuanta = p[32];
        if (const auto stco = child(data, *stbl, "stco"); stco && stco->end - stco->payload >= 12) {
            const auto* q = reinterpret_cast<const uchar*>(data.constData() + stco->payload);
            if (qFromBigEndian<quint32>(q + 4) > 0) {
                result.sample = data.mid(qFromBigEndian<quint32>(q + 8), 4);
            }
        }
        return result;
    }
    return std::nullopt;
}

PixelBufferRef makeNoisyFrame(int width, int height, uint32_t seed)
{
    PixelBufferRef frame = PixelBufferRef::makeStandalone(width, height);
    uint32_t state = seed * 2654435761u + 1;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = frame->row(y);
        for (int x = 0; x < width * 2; ++x) {
            state = state * 1664525u + 1013904223u;
            const int base = (x % 2) ? 16 + (x * 219) / (width * 2) : 128;
            row[x] = uint8_t(base + int(state >> 28) - 8);
        }
    }
    return frame;
}

// ffprobe/ffmpeg runs and an independent QuickTime box reader for the recorder's tests.
#include "MovieProbe.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QtEndian>

#include <tuple>

namespace {

// Applied to each wait separately: first to the tool's normal end, then once more to its end after
// a kill.
constexpr int kToolTimeoutMs = 60000;

// Gives an empty array when the tool can't be started, crashes or overruns the time. The exit code
// is not looked at, so a tool that ends with an error still hands over whatever it printed.
QByteArray run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(kToolTimeoutMs) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        // Waits for the killed process to be gone before the QProcess is destroyed. Output read up
        // to then is dropped, so callers never parse half an answer from a tool that was cut off.
        process.waitForFinished(kToolTimeoutMs);
        return {};
    }
    return process.readAllStandardOutput();
}

// Both offsets count from the start of the whole file's bytes, not from the parent box, so nested
// lookups keep passing the same data.
struct Box {
    QByteArray type;
    qsizetype payload = 0;
    qsizetype end = 0;
};

// Lists the boxes lying side by side in [from, to) without going into them. It stops at the first
// one that doesn't fit and keeps those found before it.
std::vector<Box> children(const QByteArray& data, qsizetype from, qsizetype to)
{
    std::vector<Box> boxes;
    qsizetype offset = from;
    while (offset + 8 <= to) {
        const auto* p = reinterpret_cast<const uchar*>(data.constData() + offset);
        quint64 size = qFromBigEndian<quint32>(p);
        qsizetype header = 8;
        // A 32-bit size of 1 means the real size follows the type as 64 bits, which makes the
        // header 16 bytes. A size of 0 means the box runs to the end of the range.
        if (size == 1 && offset + 16 <= to) {
            size = qFromBigEndian<quint64>(p + 8);
            header = 16;
        } else if (size == 0) {
            size = quint64(to - offset);
        }
        // A size counts its own header, so a smaller one is malformed; a size of 0 to 7 would also
        // leave too little or no advance for the loop.
        if (size < quint64(header) || offset + qsizetype(size) > to) {
            break;
        }
        boxes.push_back({data.mid(offset + 4, 4), offset + header, offset + qsizetype(size)});
        offset += qsizetype(size);
    }
    return boxes;
}

// Unlike run(), this turns every failure into text: a tool that can't start or overruns gives "did
// not finish", and a non-zero exit code is appended even when stderr was silent. An empty result
// therefore means exit code 0 and nothing reported.
QByteArray runErrors(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(kToolTimeoutMs) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished(kToolTimeoutMs);
        return "did not finish";
    }
    if (output) {
        *output = process.readAllStandardOutput();
    }
    const QByteArray errors = process.readAllStandardError();
    return process.exitCode() == 0 ? errors : errors + " (exit code " + QByteArray::number(process.exitCode()) + ")";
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

// Counting makes ffprobe decode the streams and fill in nb_read_frames, so it is slower and only
// done on request. When ffprobe gives no JSON the result is an empty object, in which
// streamOfType() finds nothing.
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
    // Left and right alternate, so the vector holds two entries per sample frame: one second at 48
    // kHz is 96000 entries.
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
        // Steps down from mdia through minf to stbl; one missing level leaves the optional empty
        // for the rest of the way.
        for (const char* type : {"minf", "stbl"}) {
            stbl = stbl ? child(data, *stbl, type) : std::nullopt;
        }
        const auto stsd = stbl ? child(data, *stbl, "stsd") : std::nullopt;
        if (!stsd) {
            continue;
        }
        // Skips the version and flags (4 bytes) and the entry count (4 bytes) to reach the first
        // sample description, the only one examined.
        const qsizetype entry = stsd->payload + 8;
        // The fields read below end with the quanta byte at offset 32 of the entry, so 34 bytes
        // cover them all. Tracks of another format are passed over here.
        if (entry + 34 > stsd->end || data.mid(entry + 4, 4) != "tmcd") {
            continue;
        }
        const auto* p = reinterpret_cast<const uchar*>(data.constData() + entry);
        TimecodeTrackBytes result;
        result.flags = qFromBigEndian<quint32>(p + 20);
        result.timeScale = qFromBigEndian<quint32>(p + 24);
        result.frameDuration = qFromBigEndian<quint32>(p + 28);
        result.frameQuanta = p[32];
        // The chunk table holds version and flags, a count, then the offsets, so 12 bytes are the
        // least that contain a first offset. Without one the description is still returned, with
        // an empty sample.
        if (const auto stco = child(data, *stbl, "stco"); stco && stco->end - stco->payload >= 12) {
            const auto* q = reinterpret_cast<const uchar*>(data.constData() + stco->payload);
            if (qFromBigEndian<quint32>(q + 4) > 0) {
                // Chunk offsets count from the start of the file, so they index data directly; a
                // timecode sample is a 4-byte frame number.
                result.sample = data.mid(qFromBigEndian<quint32>(q + 8), 4);
            }
        }
        return result;
    }
    return std::nullopt;
}

std::optional<TrackLayout> MovieLayout::track(const QByteArray& handler) const
{
    for (const TrackLayout& t : tracks) {
        if (t.handler == handler) {
            return t;
        }
    }
    return std::nullopt;
}

// Walks the top level itself instead of using children(), because it must tell a file that ends
// between boxes from one cut inside a box. A file that can't be opened gives an empty layout.
MovieLayout readMovieLayout(const QString& path)
{
    MovieLayout layout;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return layout;
    }
    const QByteArray data = file.readAll();
    qsizetype offset = 0;
    std::optional<Box> moov;
    while (offset < data.size()) {
        const auto* p = reinterpret_cast<const uchar*>(data.constData() + offset);
        const qsizetype left = data.size() - offset;
        quint64 size = left >= 8 ? qFromBigEndian<quint32>(p) : 0;
        qsizetype header = 8;
        if (size == 1 && left >= 16) {
            size = qFromBigEndian<quint64>(p + 8);
            header = 16;
        }
        // Only boxes that are wholly present get into topLevel. A 1000-byte box with 600 bytes
        // left, or a tail shorter than a header, sets the flag and ends the walk. A size of 0
        // counts as cut here too.
        if (left < 8 || size < quint64(header) || size > quint64(left)) {
            layout.endsInsideABox = true;
            break;
        }
        const QByteArray type = data.mid(offset + 4, 4);
        layout.topLevel.append(type);
        if (type == "moov" && !moov) {
            moov = Box{type, offset + header, offset + qsizetype(size)};
        }
        offset += qsizetype(size);
    }
    if (!moov) {
        return layout;
    }
    auto u32 = [&](qsizetype at) { return qFromBigEndian<quint32>(data.constData() + at); };
    auto u64 = [&](qsizetype at) { return qFromBigEndian<quint64>(data.constData() + at); };
    // mvhd and mdhd: version, flags, two times, time scale, duration (32 or 64 bits by version).
    auto scaleAndDuration = [&](const Box& b) -> std::pair<uint32_t, uint64_t> {
        // Version 1 stores both times in 8 bytes, so the scale is at 4 + 8 + 8 = 20 and the
        // duration at 24; version 0 uses 4-byte times, giving 12 and 16.
        const bool wide = data[b.payload] == 1;
        const qsizetype scaleAt = b.payload + (wide ? 20 : 12);
        return {u32(scaleAt), wide ? u64(scaleAt + 4) : u32(scaleAt + 4)};
    };
    if (const auto mvhd = child(data, *moov, "mvhd")) {
        std::tie(layout.movieTimeScale, layout.movieDuration) = scaleAndDuration(*mvhd);
    }
    for (const Box& trak : children(data, moov->payload, moov->end)) {
        if (trak.type != "trak") {
            continue;
        }
        const auto mdia = child(data, trak, "mdia");
        const auto mdhd = mdia ? child(data, *mdia, "mdhd") : std::nullopt;
        const auto hdlr = mdia ? child(data, *mdia, "hdlr") : std::nullopt;
        auto stbl = mdia ? child(data, *mdia, "minf") : std::nullopt;
        stbl = stbl ? child(data, *stbl, "stbl") : std::nullopt;
        const auto stsz = stbl ? child(data, *stbl, "stsz") : std::nullopt;
        // A track lacking one of these boxes is left out of the layout, so track() returns nothing
        // for it.
        if (!mdhd || !hdlr || !stsz) {
            continue;
        }
        TrackLayout track;
        // The handler type follows the version and flags and another 4-byte field, hence offset 8.
        // The sample count in stsz sits at 8 as well, behind the common sample size.
        track.handler = data.mid(hdlr->payload + 8, 4);
        std::tie(track.timeScale, track.duration) = scaleAndDuration(*mdhd);
        track.samples = u32(stsz->payload + 8);
        layout.tracks.append(track);
    }
    return layout;
}

std::string decodeErrors(const QString& path, int* frames)
{
    QByteArray output;
    // Video is mapped first and so becomes output stream 0, which the count below relies on. The
    // question mark lets a movie without sound pass. The framemd5 format prints one line per
    // decoded frame, starting with its stream index.
    const QByteArray errors = runErrors(QStringLiteral("ffmpeg"), {"-v", "error", "-i", path, "-map", "0:v", "-map", "0:a?",
                                                                   "-f", "framemd5", "-"}, &output);
    if (frames) {
        *frames = 0;
        for (const QByteArray& line : output.split('\n')) {
            *frames += line.startsWith("0,") ? 1 : 0; // stream 0 is the picture
        }
    }
    return errors.trimmed().toStdString();
}

int lumaAfterSeeking(const QString& path, double seconds)
{
    // Six decimals keep the time close enough to pick a frame: frame 10 at 29.97 begins at
    // 0.3336667 s and is asked for as 0.333667. In planar yuv422p the luma plane comes first, so
    // byte 0 is the top-left pixel's luma.
    const QByteArray pixels = run(QStringLiteral("ffmpeg"), {"-v", "error", "-ss", QString::number(seconds, 'f', 6), "-i", path,
                                                             "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "yuv422p", "-"});
    return pixels.isEmpty() ? -1 : uchar(pixels[0]);
}

PixelBufferRef makeNoisyFrame(int width, int height, uint32_t seed)
{
    PixelBufferRef frame = PixelBufferRef::makeStandalone(width, height);
    // Adding 1 keeps seed 0 from starting at state 0. The same seed gives the same picture each
    // time.
    uint32_t state = seed * 2654435761u + 1;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = frame->row(y);
        for (int x = 0; x < width * 2; ++x) {
            state = state * 1664525u + 1013904223u;
            // In UYVY the even bytes are chroma, held around 128, and the odd ones luma, a ramp
            // from 16 at the left to 234 at the right for a width of 320. The top four bits of the
            // state then add between -8 and +7, so luma stays within 8 to 241 and can't wrap.
            const int base = (x % 2) ? 16 + (x * 219) / (width * 2) : 128;
            row[x] = uint8_t(base + int(state >> 28) - 8);
        }
    }
    return frame;
}

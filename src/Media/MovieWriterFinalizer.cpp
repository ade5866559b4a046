// Finalising a fragmented movie in place: read the first movie box and every whole fragment, build one
// movie box whose sample tables point at the media where it lies, append it, then free the old boxes.
#include "Media/MovieWriterFinalizer.h"

#include "Media/MovieWriterIndex.h"

#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

using namespace QuickTimeBoxes;

namespace {

// Offset of the flags in a 'tmcd' sample description entry, from the entry's start.
constexpr size_t kTimecodeEntryFlags = 20;
constexpr size_t kTimecodeEntryMinimumSize = 34;

// A box as size, type and payload.
Bytes box(uint32_t type, const Bytes& payload)
{
    Bytes out;
    out.reserve(payload.size() + kBoxHeader);
    put32(out, uint32_t(payload.size() + kBoxHeader));
    put32(out, type);
    putBytes(out, payload.data(), payload.size());
    return out;
}

bool writeAt(int fd, int64_t offset, const uint8_t* from, int64_t count)
{
    while (count > 0) {
        const ssize_t n = pwrite(fd, from, size_t(count), off_t(offset));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = ENOSPC;
            }
            return false;
        }
        from += n;
        offset += n;
        count -= n;
    }
    return true;
}

uint64_t rescaleUp(uint64_t value, uint64_t to, uint64_t from)
{
    if (from == 0) {
        return 0;
    }
    const __int128 scaled = (__int128(value) * to + from - 1) / from;
    return uint64_t(std::min<__int128>(scaled, std::numeric_limits<int64_t>::max()));
}

// A full box with creation and modification times followed by `middle` bytes and then a duration (mvhd,
// tkhd, mdhd), with its duration replaced; widened to version 1 when the duration needs 64 bits.
Bytes withDuration(const Bytes& d, const Span& s, size_t middle, uint64_t duration)
{
    const uint8_t* p = &d[size_t(s.payload)];
    const bool wasWide = p[0] == 1;
    const bool wide = wasWide || duration > std::numeric_limits<uint32_t>::max();
    const size_t times = wasWide ? 16 : 8;
    const size_t oldDuration = wasWide ? 8 : 4;
    const size_t restAt = 4 + times + middle + oldDuration;
    if (size_t(s.payloadSize()) < restAt) {
        return Bytes(d.begin() + s.start, d.begin() + s.end);
    }
    Bytes payload;
    payload.push_back(wide ? 1 : 0);
    putBytes(payload, p + 1, 3);
    if (wasWide || !wide) {
        putBytes(payload, p + 4, times);
    } else {
        put64(payload, be32(p + 4));
        put64(payload, be32(p + 8));
    }
    putBytes(payload, p + 4 + times, middle);
    if (wide) {
        put64(payload, duration);
    } else {
        put32(payload, uint32_t(duration));
    }
    putBytes(payload, p + restAt, size_t(s.payloadSize()) - restAt);
    return box(s.type, payload);
}

Bytes copyOf(const Bytes& d, const Span& s) { return Bytes(d.begin() + s.start, d.begin() + s.end); }

void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

Bytes sampleTables(const Bytes& d, const Span& stbl, const Track& track, uint32_t timecodeFlags)
{
    Bytes payload;
    for (const Span& s : children(d, stbl.payload, stbl.end)) {
        switch (s.type) {
        case fourCC("stsd"): {
            Bytes stsd = copyOf(d, s);
            const size_t entry = size_t(s.payload - s.start) + 8;
            if (track.handler == fourCC("tmcd") && stsd.size() >= entry + kTimecodeEntryMinimumSize
                && be32(&stsd[entry + 4]) == fourCC("tmcd")) {
                qToBigEndian<quint32>(timecodeFlags, &stsd[entry + kTimecodeEntryFlags]);
            }
            append(payload, stsd);
            break;
        }
        // Rebuilt below for the whole take. Every sample we write is a sync sample (ProRes, PCM, timecode)
        // and none is reordered, so neither a sync table nor composition offsets are needed.
        case fourCC("stts"): case fourCC("stsc"): case fourCC("stsz"): case fourCC("stz2"):
        case fourCC("stco"): case fourCC("co64"): case fourCC("stss"): case fourCC("ctts"):
        case fourCC("sdtp"): case fourCC("stps"): case fourCC("cslg"):
            break;
        default:
            append(payload, copyOf(d, s));
        }
    }
    Bytes stts;
    put32(stts, 0);
    put32(stts, uint32_t(track.times.size()));
    for (const TimeRun& run : track.times) {
        put32(stts, run.count);
        put32(stts, run.delta);
    }
    append(payload, box(fourCC("stts"), stts));

    Bytes stsc;
    put32(stsc, 0);
    put32(stsc, 0); // entry count, filled in below
    uint32_t entries = 0;
    for (size_t i = 0; i < track.chunks.size(); ++i) {
        if (i == 0 || track.chunks[i].samples != track.chunks[i - 1].samples) {
            put32(stsc, uint32_t(i + 1));
            put32(stsc, track.chunks[i].samples);
            put32(stsc, 1);
            ++entries;
        }
    }
    qToBigEndian<quint32>(entries, &stsc[4]);
    append(payload, box(fourCC("stsc"), stsc));

    Bytes stsz;
    put32(stsz, 0);
    put32(stsz, track.constantSize);
    put32(stsz, uint32_t(track.samples));
    if (track.constantSize == 0) {
        for (uint32_t size : track.sizes) {
            put32(stsz, size);
        }
    }
    append(payload, box(fourCC("stsz"), stsz));

    const bool wide = std::any_of(track.chunks.begin(), track.chunks.end(),
                                  [](const Chunk& c) { return c.offset > std::numeric_limits<uint32_t>::max(); });
    Bytes stco;
    put32(stco, 0);
    put32(stco, uint32_t(track.chunks.size()));
    for (const Chunk& chunk : track.chunks) {
        if (wide) {
            put64(stco, chunk.offset);
        } else {
            put32(stco, uint32_t(chunk.offset));
        }
    }
    append(payload, box(wide ? fourCC("co64") : fourCC("stco"), stco));
    return box(stbl.type, payload);
}

// Rebuilds a container, handing each child to `rebuild`, which returns its new bytes or none to copy it.
template <typename F>
Bytes container(const Bytes& d, const Span& parent, F rebuild)
{
    Bytes payload;
    for (const Span& s : children(d, parent.payload, parent.end)) {
        std::optional<Bytes> replaced = rebuild(s);
        append(payload, replaced ? *replaced : copyOf(d, s));
    }
    return box(parent.type, payload);
}

Bytes trackBox(const Bytes& d, const Span& trak, const Track& track, uint64_t trackMovieDuration,
               uint32_t timecodeFlags)
{
    return container(d, trak, [&](const Span& s) -> std::optional<Bytes> {
        switch (s.type) {
        case fourCC("tkhd"): return withDuration(d, s, 8, trackMovieDuration);
        case fourCC("edts"): {
            // One edit over the whole track: its length follows the track. Anything else is left out.
            const auto elst = child(d, s, fourCC("elst"));
            if (!elst || elst->payloadSize() < 20 || be32(&d[size_t(elst->payload + 4)]) != 1
                || trackMovieDuration > std::numeric_limits<uint32_t>::max()) {
                return Bytes{};
            }
            Bytes edts = copyOf(d, s);
            const size_t at = size_t(elst->payload - s.start) + 8;
            if (d[size_t(elst->payload)] == 1) {
                qToBigEndian<quint64>(trackMovieDuration, &edts[at]);
            } else {
                qToBigEndian<quint32>(uint32_t(trackMovieDuration), &edts[at]);
            }
            return edts;
        }
        case fourCC("mdia"):
            return container(d, s, [&](const Span& m) -> std::optional<Bytes> {
                if (m.type == fourCC("mdhd")) {
                    return withDuration(d, m, 4, track.duration);
                }
                if (m.type == fourCC("minf")) {
                    return container(d, m, [&](const Span& i) -> std::optional<Bytes> {
                        if (i.type == fourCC("stbl")) {
                            return sampleTables(d, i, track, timecodeFlags);
                        }
                        return std::nullopt;
                    });
                }
                return std::nullopt;
            });
        default: return std::nullopt;
        }
    });
}

Bytes movieBox(const Bytes& d, const Index& index, uint32_t timecodeFlags)
{
    const Span moov{fourCC("moov"), 0, kBoxHeader, int64_t(d.size())};
    uint64_t movieDuration = 0;
    for (const Track& track : index.tracks) {
        movieDuration = std::max(movieDuration, rescaleUp(track.duration, index.movieTimeScale, track.timeScale));
    }
    size_t trackIndex = 0;
    return container(d, moov, [&](const Span& s) -> std::optional<Bytes> {
        switch (s.type) {
        case fourCC("mvhd"): return withDuration(d, s, 4, movieDuration);
        case fourCC("mvex"): return Bytes{}; // no fragments any more
        case fourCC("trak"): {
            const Track& track = index.tracks[trackIndex++];
            return trackBox(d, s, track, rescaleUp(track.duration, index.movieTimeScale, track.timeScale), timecodeFlags);
        }
        default: return std::nullopt;
        }
    });
}

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

} // namespace

FinalizedMovie finalizeFragmentedMovie(int fd, uint32_t timecodeFlags, const std::function<void(FinalizeStep)>& hook)
{
    FinalizedMovie result;
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        result.error = systemError();
        result.unreadable = true;
        return result;
    }
    bool cutShort = false;
    bool readFailed = false;
    const std::vector<Span> boxes = topLevelBoxes(fd, status.st_size, &cutShort, &readFailed);
    if (readFailed) {
        result.error = systemError();
        result.unreadable = true;
        return result;
    }
    const auto moovAt = std::find_if(boxes.begin(), boxes.end(), [](const Span& s) { return s.type == fourCC("moov"); });
    if (moovAt == boxes.end()) {
        result.error = QStringLiteral("동영상 헤더가 없습니다");
        return result;
    }
    result.movieBoxFound = true;
    const int64_t dataEnd = boxes.back().end;
    // Every whole fragment joins the tables; a fragment cut short (a crash, a full disk) is cut off. A file
    // that holds anything else is left as it is.
    if (!cutShort && dataEnd != status.st_size) {
        result.error = QStringLiteral("알 수 없는 상자가 있습니다");
        result.unreadable = true;
        return result;
    }
    const auto moovBytes = readBox(fd, *moovAt);
    auto index = moovBytes ? readMovieBox(*moovBytes) : std::nullopt;
    if (!index) {
        result.error = QStringLiteral("동영상 헤더를 읽을 수 없습니다");
        result.unreadable = true;
        return result;
    }
    // The first movie box lists the first fragment's samples, in the media box written right after it. A
    // disk that filled up while that fragment was written leaves the box with no whole media behind it:
    // its samples count only where their bytes lie wholly inside a media box on disk, or the new movie box
    // would point at whatever comes to lie there (itself, once appended).
    const std::vector<Span> media = mediaBoxes(boxes);
    for (Track& track : index->tracks) {
        uint64_t sample = 0;
        size_t whole = 0;
        for (; whole < track.chunks.size(); ++whole) {
            const uint64_t bytes = track.chunkBytes(whole, sample);
            if (!insideMedia(media, int64_t(track.chunks[whole].offset), int64_t(bytes))) {
                break;
            }
            sample += track.chunks[whole].samples;
        }
        track.keepChunks(whole);
    }

    int64_t cut = dataEnd;
    bool malformed = false;
    std::vector<int64_t> toFree{moovAt->start}; // the old movie box, then every fragment and its index
    for (auto it = moovAt + 1; it != boxes.end(); ++it) {
        if (it->type == fourCC("mfra")) {
            toFree.push_back(it->start);
            continue;
        }
        if (it->type != fourCC("moof")) {
            continue;
        }
        const auto moof = readBox(fd, *it);
        std::vector<Run> runs;
        const FragmentRead read = moof ? readFragment(*moof, it->start, media, *index, runs) : FragmentRead::Malformed;
        if (read == FragmentRead::Malformed) {
            malformed = true;
            break;
        }
        if (read == FragmentRead::CutShort) {
            cut = it->start; // this fragment and everything after it did not reach the file whole
            break;
        }
        for (const Run& run : runs) {
            if (!addRun(run)) {
                result.error = QStringLiteral("조각의 샘플을 읽을 수 없습니다");
                result.unreadable = true;
                return result;
            }
        }
        toFree.push_back(it->start);
    }

    const Track* video = nullptr;
    for (const Track& track : index->tracks) {
        video = !video && track.handler == fourCC("vide") ? &track : video;
    }
    if (!video || video->samples == 0) {
        result.error = QStringLiteral("기록된 프레임이 없습니다");
        return result;
    }
    // The timecode track's one sample lasts as long as the picture.
    for (Track& track : index->tracks) {
        if (track.handler == fourCC("tmcd") && track.samples > 0) {
            const uint64_t target = rescaleUp(video->duration, track.timeScale, video->timeScale);
            if (track.samples == 1 && target <= std::numeric_limits<uint32_t>::max()) {
                track.times = {{1, uint32_t(std::max<uint64_t>(target, 1))}};
                track.duration = track.times.front().delta;
            } else if (target > track.duration) {
                track.extendLast(target - track.duration);
            }
        }
    }
    result.hasMovie = true;
    result.videoSamples = int64_t(video->samples);
    result.videoDuration = int64_t(video->duration);
    result.videoTimeScale = video->timeScale;
    if (malformed) {
        result.error = QStringLiteral("조각을 읽을 수 없습니다"); // left as written: fragment readers still play it
        return result;
    }

    if (cut < status.st_size && ftruncate(fd, off_t(cut)) != 0) {
        result.error = systemError();
        return result;
    }
    const Bytes moov = movieBox(*moovBytes, *index, timecodeFlags);
    if (!writeAt(fd, cut, moov.data(), int64_t(moov.size())) || fdatasync(fd) != 0) {
        result.error = systemError(); // no room for it: the fragments stay as they are
        if (ftruncate(fd, off_t(cut)) != 0) {
            result.error += QStringLiteral(" (") + systemError() + QStringLiteral(")");
        }
        return result;
    }
    result.bytesAppended = int64_t(moov.size());
    if (hook) {
        hook(FinalizeStep::MovieBoxAppended);
    }
    // Fragment readers refuse fragments that come before any movie box, so the old movie box and the
    // fragments must vanish at once: one header write turns the old movie box into free space that reaches
    // up to the new one, hiding every fragment box (the media stays where the new box points). The
    // fragment boxes are then freed, and the free space shrinks back to the old movie box.
    static constexpr uint32_t kFree = fourCC("free");
    const Span& first = *moovAt;
    const uint64_t hidden = uint64_t(cut - first.start);
    Bytes cover;
    if (hidden <= std::numeric_limits<uint32_t>::max()) {
        put32(cover, uint32_t(hidden));
        put32(cover, kFree);
    } else {
        put32(cover, 1);
        put32(cover, kFree);
        put64(cover, hidden);
    }
    uint8_t freeType[4];
    qToBigEndian<quint32>(kFree, freeType);
    bool done = writeAt(fd, first.start, cover.data(), int64_t(cover.size())) && fdatasync(fd) == 0;
    if (done && hook) {
        hook(FinalizeStep::OldIndexHidden);
    }
    for (size_t i = 1; done && i < toFree.size(); ++i) {
        done = writeAt(fd, toFree[i] + 4, freeType, 4);
    }
    done = done && fdatasync(fd) == 0;
    if (done) {
        Bytes own;
        if (first.payload - first.start == kLargeBoxHeader) {
            put32(own, 1);
            put32(own, kFree);
            put64(own, uint64_t(first.end - first.start));
        } else {
            put32(own, uint32_t(first.end - first.start));
            put32(own, kFree);
        }
        done = writeAt(fd, first.start, own.data(), int64_t(own.size())) && fdatasync(fd) == 0;
    }
    if (!done) {
        result.error = systemError();
        return result;
    }
    if (hook) {
        hook(FinalizeStep::FragmentsFreed);
    }
    result.regular = true;
    return result;
}

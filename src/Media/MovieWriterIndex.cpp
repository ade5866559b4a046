// Reading back a fragmented movie our writer left: box headers, the first movie box's sample tables and the
// track fragments' runs, with the offsets of every sample where it lies in the file.
#include "Media/MovieWriterIndex.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <limits>
#include <map>

#include <unistd.h>

namespace QuickTimeBoxes {

namespace {

// The limit is 256 MiB. readBox checks it before it allocates, so a box with a huge but plausible
// size is refused instead of being loaded into memory.
constexpr int64_t kMaxIndexBoxBytes = 256 << 20; // a movie or fragment box larger than this is not ours

// Track fragment and run flags (ISO/IEC 14496-12).
constexpr uint32_t kTfhdBaseDataOffset = 0x1;
// Each of the next four bits says that a 4-byte field is present in the track fragment header.
// Present fields are packed in the order of these bits, so a field's position depends on which
// earlier bits are set.
constexpr uint32_t kTfhdDescriptionIndex = 0x2;
constexpr uint32_t kTfhdDefaultDuration = 0x8;
constexpr uint32_t kTfhdDefaultSize = 0x10;
constexpr uint32_t kTfhdDefaultFlags = 0x20;
constexpr uint32_t kTfhdDefaultBaseIsMoof = 0x20000;
constexpr uint32_t kTrunDataOffset = 0x1;
constexpr uint32_t kTrunFirstSampleFlags = 0x4;
constexpr uint32_t kTrunDuration = 0x100;
constexpr uint32_t kTrunSize = 0x200;
constexpr uint32_t kTrunFlags = 0x400;
constexpr uint32_t kTrunCompositionOffset = 0x800;

// The box at offset inside [offset, limit), or none when it does not fit whole. header holds its first
// 16 bytes (fewer when the limit is closer).
std::optional<Span> spanAt(const uint8_t* header, int64_t available, int64_t offset, int64_t limit)
{
    // Both limits matter: available says how many header bytes may be read, limit says where the
    // enclosing range ends. Three stray bytes at the end of a file fail here.
    if (available < kBoxHeader || offset + kBoxHeader > limit) {
        return std::nullopt;
    }
    Span span;
    span.start = offset;
    span.type = be32(header + 4);
    uint64_t size = be32(header);
    span.payload = offset + kBoxHeader;
    // A 32-bit size of 1 means that the real size is the 64-bit number after the type, so the
    // payload begins 16 bytes in, not 8.
    if (size == 1) {
        if (available < kLargeBoxHeader) {
            return std::nullopt;
        }
        size = be64(header + 8);
        span.payload = offset + kLargeBoxHeader;
    }
    // Size 0 ("to the end of the file") is a box its writer never closed: not whole.
    if (size < uint64_t(span.payload - offset) || size > uint64_t(limit - offset)) {
        return std::nullopt;
    }
    // The size was compared with limit - offset before this sum, so end cannot pass limit and the
    // cast to signed loses nothing.
    span.end = offset + int64_t(size);
    return span;
}

// Ends the walk in topLevelBoxes at foreign data. Inner boxes are not checked against this list;
// callers pick those by type.
bool isTopLevelType(uint32_t type)
{
    for (uint32_t known : {fourCC("ftyp"), fourCC("moov"), fourCC("mdat"), fourCC("moof"), fourCC("mfra"),
                           fourCC("free"), fourCC("skip"), fourCC("wide"), fourCC("uuid")}) {
        if (type == known) {
            return true;
        }
    }
    return false;
}

// The sample tables of one track of the first movie box.
bool readSampleTables(const Bytes& d, const Span& stbl, Track& track)
{
    const auto stts = child(d, stbl, fourCC("stts"));
    const auto stsc = child(d, stbl, fourCC("stsc"));
    const auto stsz = child(d, stbl, fourCC("stsz"));
    auto stco = child(d, stbl, fourCC("stco"));
    // Chunk offsets come in 4-byte entries (stco) or 8-byte ones (co64). stco wins when it is
    // there, and wide then sets the entry size for both the bounds check and the reads below.
    const bool wide = !stco;
    if (wide) {
        stco = child(d, stbl, fourCC("co64"));
    }
    if (!stts || !stsc || !stsz || !stco) {
        return false;
    }
    // Gives a table's entry count only if all its entries fit in the box. header covers the bytes
    // before the first entry, and its last four are the count. The product is taken in 64 bits: 20
    // entries of 12 bytes need 240 bytes after the header, and a count near 2^32 cannot wrap round
    // to pass.
    auto entries = [&](const Span& s, int64_t header, int64_t entrySize) -> std::optional<uint32_t> {
        if (s.payloadSize() < header) {
            return std::nullopt;
        }
        const uint32_t count = be32(&d[size_t(s.payload + header - 4)]);
        if (int64_t(count) * entrySize > s.payloadSize() - header) {
            return std::nullopt;
        }
        return count;
    };
    const auto timeCount = entries(*stts, 8, 8);
    const auto chunkRunCount = entries(*stsc, 8, 12);
    const auto chunkCount = entries(*stco, 8, wide ? 8 : 4);
    if (!timeCount || !chunkRunCount || !chunkCount || stsz->payloadSize() < 12) {
        return false;
    }
    for (uint32_t i = 0; i < *timeCount; ++i) {
        const uint8_t* p = &d[size_t(stts->payload + 8 + 8 * i)];
        track.addTime(be32(p), be32(p + 4));
    }
    const uint8_t* sz = &d[size_t(stsz->payload)];
    const uint32_t sampleSize = be32(sz + 4);
    const uint32_t sampleCount = be32(sz + 8);
    // A common size of 0 means that a table of individual sizes follows, one 4-byte entry per
    // sample.
    if (sampleSize == 0) {
        if (int64_t(sampleCount) * 4 > stsz->payloadSize() - 12) {
            return false;
        }
        for (uint32_t i = 0; i < sampleCount; ++i) {
            track.sizes.push_back(be32(sz + 12 + 4 * i));
        }
    } else if (track.isSound()) {
        // Sound keeps one number instead of one entry per sample frame; addRun later measures
        // packets against it.
        track.constantSize = sampleSize;
    } else {
        // Other tracks get the common size written out per sample, because addRun appends
        // individual sizes to the same list.
        track.sizes.assign(sampleCount, sampleSize);
    }
    track.samples = sampleCount;
    uint64_t listed = 0;
    uint32_t run = 0;
    // Spreads the run-length stsc entries over the chunks, which are numbered from 1. An entry
    // holds from its first chunk until the next entry's first chunk. With entries (1, 30) and (4,
    // 10) and five chunks, chunks 1 to 3 get 30 samples and chunks 4 and 5 get 10, so listed ends
    // at 110.
    for (uint32_t chunk = 1; chunk <= *chunkCount; ++chunk) {
        while (run + 1 < *chunkRunCount && be32(&d[size_t(stsc->payload + 8 + 12 * (run + 1))]) <= chunk) {
            ++run;
        }
        const uint32_t perChunk = *chunkRunCount > 0 ? be32(&d[size_t(stsc->payload + 8 + 12 * run + 4)]) : 0;
        const uint8_t* o = &d[size_t(stco->payload + 8 + (wide ? 8 : 4) * (chunk - 1))];
        track.chunks.push_back({wide ? be64(o) : be32(o), perChunk});
        listed += perChunk;
    }
    // The chunks must account for exactly the samples that stsz counts; otherwise sizes and
    // offsets would be paired wrongly. A track with no samples and no chunks passes with 0 on both
    // sides.
    return listed == sampleCount;
}

} // namespace

std::vector<Span> children(const Bytes& data, int64_t from, int64_t to)
{
    std::vector<Span> spans;
    // A span is at least 8 bytes long, so offset moves forward on each turn and the loop ends even
    // on damaged data.
    for (int64_t offset = from; offset < to;) {
        const auto span = spanAt(data.data() + offset, to - offset, offset, to);
        if (!span) {
            break;
        }
        spans.push_back(*span);
        offset = span->end;
    }
    return spans;
}

// Looks only one level down and returns the first match, so a nested box is reached by one call
// per level, as readMovieBox does from trak to stbl.
std::optional<Span> child(const Bytes& data, const Span& parent, uint32_t type)
{
    for (const Span& span : children(data, parent.payload, parent.end)) {
        if (span.type == type) {
            return span;
        }
    }
    return std::nullopt;
}

// Repeats pread until count bytes have arrived, since one call may return fewer. The descriptor's
// own file position is not moved. On false, into may already be partly filled.
bool readAt(int fd, int64_t offset, uint8_t* into, int64_t count)
{
    while (count > 0) {
        const ssize_t n = pread(fd, into, size_t(count), off_t(offset));
        // A signal interrupted the call before any byte was read, so the same read is tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        into += n;
        offset += n;
        count -= n;
    }
    return true;
}

// Reads only the headers and jumps from box to box, so large media boxes cost no more than small
// ones. The spans hold file offsets.
std::vector<Span> topLevelBoxes(int fd, int64_t fileSize, bool* cutShort, bool* readFailed)
{
    std::vector<Span> spans;
    *cutShort = false;
    if (readFailed) {
        *readFailed = false;
    }
    for (int64_t offset = 0; offset < fileSize;) {
        uint8_t header[kLargeBoxHeader] = {};
        // Near the end fewer than 16 bytes may be left. Asking only for those lets a last box of 8
        // to 15 bytes be read instead of being reported as a disk failure.
        const int64_t available = std::min<int64_t>(kLargeBoxHeader, fileSize - offset);
        if (!readAt(fd, offset, header, available)) {
            if (readFailed) {
                *readFailed = true; // within the file's size: the disk could not give it back
            }
            break;
        }
        const auto span = spanAt(header, available, offset, fileSize);
        if (!span) {
            *cutShort = true;
            break;
        }
        // Stops without setting either flag, so the caller can tell foreign data from a cut box or
        // a failed read. The boxes found so far are still returned.
        if (!isTopLevelType(span->type)) {
            break;
        }
        spans.push_back(*span);
        offset = span->end;
    }
    return spans;
}

std::vector<Span> mediaBoxes(const std::vector<Span>& boxes)
{
    std::vector<Span> media;
    std::copy_if(boxes.begin(), boxes.end(), std::back_inserter(media),
                 [](const Span& s) { return s.type == fourCC("mdat"); });
    return media;
}

// The range must fit in a single box: bytes that run from one media box into the next, or touch a
// box's header, do not count. An empty range still needs an offset within a payload or at its end.
bool insideMedia(const std::vector<Span>& media, int64_t offset, int64_t count)
{
    return offset >= 0 && count >= 0 && std::any_of(media.begin(), media.end(), [&](const Span& s) {
               return offset >= s.payload && offset + count <= s.end;
           });
}

// The returned bytes start at the box's own header, so positions in them are relative to the box,
// not to the file.
std::optional<Bytes> readBox(int fd, const Span& span)
{
    if (span.end - span.start > kMaxIndexBoxBytes) {
        return std::nullopt;
    }
    Bytes data(size_t(span.end - span.start));
    if (!readAt(fd, span.start, data.data(), int64_t(data.size()))) {
        return std::nullopt;
    }
    return data;
}

std::optional<Index> readMovieBox(const Bytes& d)
{
    // Describes the buffer itself as a box that starts at 0 with an 8-byte header, so that child
    // and children can search it. d must therefore begin with the movie box's header.
    const Span moov{fourCC("moov"), 0, kBoxHeader, int64_t(d.size())};
    Index index;
    const auto mvhd = child(d, moov, fourCC("mvhd"));
    if (!mvhd || mvhd->payloadSize() < 32) {
        return std::nullopt;
    }
    // The first payload byte is the version. Version 0 has 4 bytes of version and flags and two
    // 4-byte times, which puts the time scale at 12; version 1 has two 8-byte times, which puts it
    // at 20. The 32-byte minimum covers both.
    index.movieTimeScale = be32(&d[size_t(mvhd->payload + (d[size_t(mvhd->payload)] == 1 ? 20 : 12))]);
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> defaults; // track: duration, size
    // Gathered before the tracks are read, so that each track can look up its defaults by id. A
    // track without a trex entry keeps zeros.
    if (const auto mvex = child(d, moov, fourCC("mvex"))) {
        for (const Span& trex : children(d, mvex->payload, mvex->end)) {
            if (trex.type == fourCC("trex") && trex.payloadSize() >= 24) {
                const uint8_t* p = &d[size_t(trex.payload)];
                defaults[be32(p + 4)] = {be32(p + 12), be32(p + 16)};
            }
        }
    }
    for (const Span& trak : children(d, moov.payload, moov.end)) {
        if (trak.type != fourCC("trak")) {
            continue;
        }
        Track track;
        const auto tkhd = child(d, trak, fourCC("tkhd"));
        const auto mdia = child(d, trak, fourCC("mdia"));
        // One incomplete track rejects the whole movie box; no partial index is returned.
        if (!tkhd || !mdia) {
            return std::nullopt;
        }
        const auto mdhd = child(d, *mdia, fourCC("mdhd"));
        const auto hdlr = child(d, *mdia, fourCC("hdlr"));
        const auto minf = child(d, *mdia, fourCC("minf"));
        const auto stbl = minf ? child(d, *minf, fourCC("stbl")) : std::nullopt;
        if (!mdhd || !hdlr || !stbl || tkhd->payloadSize() < 24 || mdhd->payloadSize() < 24 || hdlr->payloadSize() < 12) {
            return std::nullopt;
        }
        const Span header = *tkhd;
        const Span media = *mdhd;
        const Span handler = *hdlr;
        // Version 1 boxes keep 64-bit times before the field.
        track.id = be32(&d[size_t(header.payload + (d[size_t(header.payload)] == 1 ? 20 : 12))]);
        track.timeScale = be32(&d[size_t(media.payload + (d[size_t(media.payload)] == 1 ? 20 : 12))]);
        track.handler = be32(&d[size_t(handler.payload + 8)]);
        if (const auto found = defaults.find(track.id); found != defaults.end()) {
            track.defaultDuration = found->second.first;
            track.defaultSize = found->second.second;
        }
        // Refuses a time scale of 0, because durations in that unit would have no meaning.
        if (track.timeScale == 0 || !readSampleTables(d, *stbl, track)) {
            return std::nullopt;
        }
        index.tracks.push_back(std::move(track));
    }
    return index;
}

// Turns the fragment's track runs into Run entries with absolute file offsets, while the positions
// inside d stay relative to the box. It only looks tracks up in index and adds nothing to them;
// addRun does that. On CutShort or Malformed, runs may already hold earlier runs of this fragment,
// so use them only after Whole.
FragmentRead readFragment(const Bytes& d, int64_t moofStart, const std::vector<Span>& media, Index& index,
                          std::vector<Run>& runs)
{
    const Span moof{fourCC("moof"), 0, kBoxHeader, int64_t(d.size())};
    int64_t previousEnd = moofStart; // where a track fragment without a base offset begins
    for (const Span& traf : children(d, moof.payload, moof.end)) {
        if (traf.type != fourCC("traf")) {
            continue;
        }
        const auto tfhd = child(d, traf, fourCC("tfhd"));
        if (!tfhd || tfhd->payloadSize() < 8) {
            return FragmentRead::Malformed;
        }
        const uint8_t* h = &d[size_t(tfhd->payload)];
        // The top byte is the version; the flags are the low 24 bits.
        const uint32_t flags = be32(h) & 0xFFFFFF;
        const uint32_t trackId = be32(h + 4);
        Track* track = nullptr;
        for (Track& t : index.tracks) {
            track = t.id == trackId ? &t : track;
        }
        if (!track) {
            return FragmentRead::Malformed;
        }
        int64_t at = 8;
        // Reads the next optional field if its flag is set and moves at past it. The calls must
        // therefore follow the order in the box, and the fields that are not needed must be read
        // too. With duration and size present and nothing else, duration is at 8 and size at 12; a
        // base offset before them moves both by 8.
        auto field32 = [&](uint32_t flag, uint32_t fallback) {
            if (!(flags & flag)) {
                return fallback;
            }
            const uint32_t v = at + 4 <= tfhd->payloadSize() ? be32(h + at) : fallback;
            at += 4;
            return v;
        };
        // An explicit base offset overrides both choices here. Without one, the flag selects the
        // start of the fragment box; otherwise the data continues where the previous track
        // fragment ended.
        int64_t base = flags & kTfhdDefaultBaseIsMoof ? moofStart : previousEnd;
        if (flags & kTfhdBaseDataOffset) {
            if (tfhd->payloadSize() < 16) {
                return FragmentRead::Malformed;
            }
            base = int64_t(be64(h + 8));
            at += 8;
        }
        field32(kTfhdDescriptionIndex, 1);
        const uint32_t defaultDuration = field32(kTfhdDefaultDuration, track->defaultDuration);
        const uint32_t defaultSize = field32(kTfhdDefaultSize, track->defaultSize);
        field32(kTfhdDefaultFlags, 0);

        std::optional<uint64_t> decodeTime;
        if (const auto tfdt = child(d, traf, fourCC("tfdt")); tfdt && tfdt->payloadSize() >= 8) {
            const uint8_t* p = &d[size_t(tfdt->payload)];
            decodeTime = p[0] == 1 && tfdt->payloadSize() >= 12 ? be64(p + 4) : be32(p + 4);
        }
        // A run without its own data offset starts where the run before it ended, and the first
        // one starts at base.
        int64_t next = base;
        for (const Span& trun : children(d, traf.payload, traf.end)) {
            if (trun.type != fourCC("trun")) {
                continue;
            }
            if (trun.payloadSize() < 8) {
                return FragmentRead::Malformed;
            }
            const uint8_t* p = &d[size_t(trun.payload)];
            const uint32_t runFlags = be32(p) & 0xFFFFFF;
            const uint32_t count = be32(p + 4);
            int64_t pos = 8;
            Run run;
            // Points into index.tracks, so that vector must not grow or move until the run has
            // been added.
            run.track = track;
            run.offset = next;
            if (runFlags & kTrunDataOffset) {
                // The offset is signed and counts from base, not from the previous run. With base
                // 1000 and a stored 208, the samples start at 1208.
                run.offset = base + int32_t(be32(p + pos));
                pos += 4;
            }
            if (runFlags & kTrunFirstSampleFlags) {
                pos += 4;
            }
            // Each optional per-sample field takes 4 bytes. With duration and size present, a
            // sample takes 8 bytes, so three samples after a data offset need 12 + 24 = 36 bytes
            // of payload.
            const int perSample = 4 * (bool(runFlags & kTrunDuration) + bool(runFlags & kTrunSize)
                                       + bool(runFlags & kTrunFlags) + bool(runFlags & kTrunCompositionOffset));
            if (pos + int64_t(count) * perSample > trun.payloadSize()) {
                return FragmentRead::Malformed;
            }
            int64_t bytes = 0;
            for (uint32_t i = 0; i < count; ++i) {
                uint32_t duration = defaultDuration;
                uint32_t size = defaultSize;
                if (runFlags & kTrunDuration) {
                    duration = be32(p + pos);
                    pos += 4;
                }
                if (runFlags & kTrunSize) {
                    size = be32(p + pos);
                    pos += 4;
                }
                // Sample flags and composition offsets are stepped over and not kept in the Run.
                pos += 4 * (bool(runFlags & kTrunFlags) + bool(runFlags & kTrunCompositionOffset));
                run.sizes.push_back(size);
                run.durations.push_back(duration);
                bytes += size;
            }
            if (!insideMedia(media, run.offset, bytes)) {
                return FragmentRead::CutShort; // its media did not reach the file whole
            }
            next = run.offset + bytes;
            // The decode time goes to the first run that has samples and is then cleared, so
            // addRun closes a gap once per track fragment. Leaving out empty runs also lets addRun
            // rely on front().
            if (count > 0) {
                run.decodeTime = decodeTime;
                decodeTime.reset();
                runs.push_back(std::move(run));
            }
        }
        previousEnd = next;
    }
    return FragmentRead::Whole;
}

// Appends the run as one chunk. Runs must come in file order, because offsets, sizes and times are
// appended to the end of the track's lists. The run must not be empty.
bool addRun(const Run& run)
{
    Track& track = *run.track;
    // Compares the run's start with the time listed so far. If the track lasts 3000 and the run
    // starts at 3300, the last sample grows by 300. An earlier start changes nothing, and neither
    // does a late start on a track that has no samples yet.
    if (run.decodeTime && !track.isSound() && track.samples > 0 && *run.decodeTime > track.duration) {
        track.extendLast(*run.decodeTime - track.duration); // frames that never came: the last one is held
    }
    // Derives the bytes per sample frame from the first packet: 4096 bytes lasting 1024 give 4.
    // Without an even division the size stays 0 and the packets are listed one by one below.
    if (track.isSound() && track.samples == 0 && track.constantSize == 0 && run.durations.front() > 0
        && run.sizes.front() % run.durations.front() == 0) {
        track.constantSize = run.sizes.front() / run.durations.front(); // sound that began after the first fragment
    }
    if (track.isSound() && track.constantSize > 0) {
        // PCM: each packet becomes its sample frames, one sample each, as the first movie box lists them.
        uint64_t frames = 0;
        for (size_t i = 0; i < run.sizes.size(); ++i) {
            // Each packet's bytes must match its duration exactly: at 4 bytes per frame, 4096
            // bytes must last 1024. The test runs before the chunk is added, so a refused run
            // leaves no samples in the track.
            if (run.sizes[i] % track.constantSize != 0 || run.sizes[i] / track.constantSize != run.durations[i]) {
                return false;
            }
            frames += run.durations[i];
        }
        // Chunk and TimeRun hold 32-bit counts, so a larger sum would be truncated by the casts
        // below.
        if (frames > std::numeric_limits<uint32_t>::max()) {
            return false;
        }
        track.chunks.push_back({uint64_t(run.offset), uint32_t(frames)});
        track.addTime(uint32_t(frames), 1);
        track.samples += frames;
        return true;
    }
    // Here a sample is a whole frame or packet with its own size. Sound also comes this way while
    // its constantSize is 0.
    track.chunks.push_back({uint64_t(run.offset), uint32_t(run.sizes.size())});
    track.sizes.insert(track.sizes.end(), run.sizes.begin(), run.sizes.end());
    for (uint32_t duration : run.durations) {
        // addTime merges neighbours of equal duration, so a steady frame rate stays a single
        // entry.
        track.addTime(1, duration);
    }
    track.samples += run.sizes.size();
    return true;
}

} // namespace QuickTimeBoxes

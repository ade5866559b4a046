// Finalising a fragmented movie in place: read the first movie box and every whole fragment, build one
// movie box whose sample tables point at the media where it lies, append it, then free the old boxes.
#include "Platform/MovieWriterFinalizer.h"

#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<uint8_t>;

// Turns a fragmented movie into one with a single index without moving its media. The top-level
// boxes are listed first, the movie box is parsed into a MovieIndex, and readFragment collects
// each fragment's Runs, which addRun appends to the Tracks. movieBox then copies the old movie box
// with new durations and sample tables taken from those Tracks. The order of writes matters: the
// new box is appended and synced before the old one is overwritten, and the fragments are freed
// while one large free box covers them.
constexpr int64_t kBoxHeader = 8;
constexpr int64_t kLargeBoxHeader = 16;
// Bounds what readBox allocates, since the size it goes by comes from the file.
constexpr int64_t kMaxIndexBoxBytes = 256 << 20; // a movie or fragment box larger than this is not ours
// Offset of the flags in a 'tmcd' sample description entry, from the entry's start.
constexpr size_t kTimecodeEntryFlags = 20;
// An entry of at least this length is sure to hold the four flag bytes at offset 20.
constexpr size_t kTimecodeEntryMinimumSize = 34;

// Track fragment and run flags (ISO/IEC 14496-12).
constexpr uint32_t kTfhdBaseDataOffset = 0x1;
// The optional fields of a track fragment header lie in the order of these bits, so readFragment
// has to step over those it does not use as well.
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

// Taking an array of five accepts a four-letter literal with its terminator and no other length.
// Being constexpr, the result can serve as a case label: "free" gives 0x66726565.
constexpr uint32_t fourCC(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 | uint8_t(s[3]);
}

// Reads four bytes at any alignment; the caller must have checked that they are there.
uint32_t be32(const uint8_t* p) { return qFromBigEndian<quint32>(p); }
uint64_t be64(const uint8_t* p) { return qFromBigEndian<quint64>(p); }

void put32(Bytes& out, uint32_t value)
{
    uint8_t bytes[4];
    qToBigEndian<quint32>(value, bytes);
    out.insert(out.end(), bytes, bytes + 4);
}

void put64(Bytes& out, uint64_t value)
{
    uint8_t bytes[8];
    qToBigEndian<quint64>(value, bytes);
    out.insert(out.end(), bytes, bytes + 8);
}

void putBytes(Bytes& out, const uint8_t* from, size_t count) { out.insert(out.end(), from, from + count); }

// A box as size, type and payload.
Bytes box(uint32_t type, const Bytes& payload)
{
    // The size field counts its own header, so an empty payload gives 8. It is written in 32 bits,
    // which the payload and header together have to fit.
    Bytes out;
    out.reserve(payload.size() + kBoxHeader);
    put32(out, uint32_t(payload.size() + kBoxHeader));
    put32(out, type);
    putBytes(out, payload.data(), payload.size());
    return out;
}

// Positions of one box, with end one past its last byte. They count from the start of whatever was
// walked: the file for topLevelBoxes, the byte buffer for children. The two kinds must not be
// mixed.
struct Span {
    uint32_t type = 0;
    int64_t start = 0;
    int64_t payload = 0;
    int64_t end = 0;
    int64_t payloadSize() const { return end - payload; }
};

// The box at offset inside [offset, limit), or none when it does not fit whole. header holds its first
// 16 bytes (fewer when the limit is closer).
std::optional<Span> spanAt(const uint8_t* header, int64_t available, int64_t offset, int64_t limit)
{
    if (available < kBoxHeader || offset + kBoxHeader > limit) {
        return std::nullopt;
    }
    Span span;
    span.start = offset;
    span.type = be32(header + 4);
    uint64_t size = be32(header);
    span.payload = offset + kBoxHeader;
    // A size of 1 says that the real size follows the type as 64 bits, which moves the payload
    // from 8 to 16 bytes after the start.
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
    // The size is now known to cover at least the header and to end within the limit. The cast
    // therefore cannot overflow, and a walk from box to box advances by 8 bytes or more each time,
    // so it ends.
    span.end = offset + int64_t(size);
    return span;
}

// Lists the boxes directly inside [from, to) of data. The walk stops quietly at the first one that
// does not fit, so callers see the boxes before it and no error.
std::vector<Span> children(const Bytes& data, int64_t from, int64_t to)
{
    std::vector<Span> spans;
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

// Finds the first direct child of the given type; deeper boxes are not searched. The Span is
// returned by value, so it outlives the temporary list.
std::optional<Span> child(const Bytes& data, const Span& parent, uint32_t type)
{
    for (const Span& span : children(data, parent.payload, parent.end)) {
        if (span.type == type) {
            return span;
        }
    }
    return std::nullopt;
}

// Reads exactly count bytes or fails, going on after short reads and interrupted calls. pread
// leaves the descriptor's file position alone.
bool readAt(int fd, int64_t offset, uint8_t* into, int64_t count)
{
    while (count > 0) {
        const ssize_t n = pread(fd, into, size_t(count), off_t(offset));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero means the end of the file, which is a failure too, as the caller asked for bytes
        // beyond it.
        if (n <= 0) {
            return false;
        }
        into += n;
        offset += n;
        count -= n;
    }
    return true;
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
                // A write of zero bytes sets no errno, yet the finalizer reports failures through
                // it; without this the message could name some earlier error.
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

// The whole top-level boxes from the file's start; the walk stops at the first box cut short (*cutShort)
// or of a type our movies never hold.
std::vector<Span> topLevelBoxes(int fd, int64_t fileSize, bool* cutShort)
{
    std::vector<Span> spans;
    *cutShort = false;
    for (int64_t offset = 0; offset < fileSize;) {
        uint8_t header[kLargeBoxHeader] = {};
        const int64_t available = std::min<int64_t>(kLargeBoxHeader, fileSize - offset);
        // A failed read ends the walk with *cutShort still false, so the caller takes the same way
        // out as for an unknown box and leaves the file alone.
        if (!readAt(fd, offset, header, available)) {
            break;
        }
        const auto span = spanAt(header, available, offset, fileSize);
        // A crash in the middle of a box ends here, since its size reaches past the file. So does
        // a tail of zeros, because size 0 is refused by spanAt.
        if (!span) {
            *cutShort = true;
            break;
        }
        if (!isTopLevelType(span->type)) {
            // Leaving *cutShort false is how the caller can tell foreign content from a torn end:
            // the boxes stop before the file does, yet nothing was cut short.
            break;
        }
        spans.push_back(*span);
        offset = span->end;
    }
    return spans;
}

std::optional<Bytes> readBox(int fd, const Span& span)
{
    if (span.end - span.start > kMaxIndexBoxBytes) {
        return std::nullopt;
    }
    // The buffer includes the box's own header, so offset 0 in it is the box's start in the file.
    Bytes data(size_t(span.end - span.start));
    if (!readAt(fd, span.start, data.data(), int64_t(data.size()))) {
        return std::nullopt;
    }
    return data;
}

// Samples lying one after another in the file; offset counts from the start of the file, not from
// a box.
struct Chunk {
    uint64_t offset = 0;
    uint32_t samples = 0;
};

// A stretch of count samples that each last delta units of the track's time scale, the same
// run-length form the stts table uses.
struct TimeRun {
    uint32_t count = 0;
    uint32_t delta = 0;
};

// One track's samples as the new movie box will list them.
struct Track {
    uint32_t id = 0;
    uint32_t handler = 0;
    uint32_t timeScale = 0;
    // While this is not zero, sizes stays empty and sampleTables writes the one size without a
    // list.
    uint32_t constantSize = 0;   // sound: every sample (one sample frame) has this size
    std::vector<uint32_t> sizes; // otherwise: each sample's size
    std::vector<Chunk> chunks;
    std::vector<TimeRun> times;
    uint64_t samples = 0;
    // Kept equal to the sum of count × delta over times, in the track's own time scale. Code that
    // edits times directly has to set this as well.
    uint64_t duration = 0;
    uint32_t defaultDuration = 0; // from the movie's fragment defaults
    uint32_t defaultSize = 0;

    bool isSound() const { return handler == fourCC("soun"); }

    void addTime(uint32_t count, uint32_t delta)
    {
        // Equal neighbours merge, which keeps the table short: {3, 1001} followed by one more
        // sample of 1001 becomes {4, 1001}.
        if (!times.empty() && times.back().delta == delta) {
            times.back().count += count;
        } else {
            times.push_back({count, delta});
        }
        duration += uint64_t(count) * delta;
    }

    // The last sample lasts longer: a picture held over frames that never came.
    void extendLast(uint64_t by)
    {
        if (times.empty() || by == 0) {
            return;
        }
        TimeRun& last = times.back();
        // The table stores a sample's length in 32 bits, so growth stops there, and duration grows
        // by what was really stored rather than by the full amount asked for.
        const uint64_t longer = std::min<uint64_t>(uint64_t(last.delta) + by, std::numeric_limits<uint32_t>::max());
        duration += longer - last.delta;
        // One sample is split off its run so that its equals keep their length: {5, 1001} extended
        // by 2002 becomes {4, 1001} and {1, 3003}.
        if (last.count > 1) {
            --last.count;
            times.push_back({1, uint32_t(longer)});
        } else {
            last.delta = uint32_t(longer);
        }
    }
};

// The sample tables of the first movie box: the first fragment's samples, in the mdat that follows it.
bool readSampleTables(const Bytes& d, const Span& stbl, Track& track)
{
    const auto stts = child(d, stbl, fourCC("stts"));
    const auto stsc = child(d, stbl, fourCC("stsc"));
    const auto stsz = child(d, stbl, fourCC("stsz"));
    auto stco = child(d, stbl, fourCC("stco"));
    const bool wide = !stco;
    if (wide) {
        stco = child(d, stbl, fourCC("co64"));
    }
    if (!stts || !stsc || !stsz || !stco) {
        return false;
    }
    // Returns an entry count once the entries are known to fit in the box. header is the number of
    // payload bytes before the first entry, and the count is the last four of them. Three stsc
    // entries need 8 + 3 × 12 = 44 payload bytes; a larger count than the box can hold would make
    // the loops below read past it.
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
    // Size 0 means that a list with one size per sample follows; any other value is shared by all
    // the samples.
    if (sampleSize == 0) {
        if (int64_t(sampleCount) * 4 > stsz->payloadSize() - 12) {
            return false;
        }
        for (uint32_t i = 0; i < sampleCount; ++i) {
            track.sizes.push_back(be32(sz + 12 + 4 * i));
        }
    } else if (track.isSound()) {
        track.constantSize = sampleSize;
    } else {
        // Written out as a list even though the sizes are equal, because samples from later
        // fragments may differ and are appended to it.
        track.sizes.assign(sampleCount, sampleSize);
    }
    track.samples = sampleCount;
    uint64_t listed = 0;
    uint32_t run = 0;
    for (uint32_t chunk = 1; chunk <= *chunkCount; ++chunk) {
        // An stsc entry holds from its first chunk, counted from 1, until the next entry begins.
        // With entries (1, 10) and (4, 6) and five chunks, chunks 1 to 3 get 10 samples and chunks
        // 4 and 5 get 6, 42 in all.
        while (run + 1 < *chunkRunCount && be32(&d[size_t(stsc->payload + 8 + 12 * (run + 1))]) <= chunk) {
            ++run;
        }
        const uint32_t perChunk = *chunkRunCount > 0 ? be32(&d[size_t(stsc->payload + 8 + 12 * run + 4)]) : 0;
        const uint8_t* o = &d[size_t(stco->payload + 8 + (wide ? 8 : 4) * (chunk - 1))];
        track.chunks.push_back({wide ? be64(o) : be32(o), perChunk});
        listed += perChunk;
    }
    // The chunks must account for exactly the samples that stsz counts, otherwise offsets and
    // sizes would drift apart. A track without samples passes with 0 on both sides.
    return listed == sampleCount;
}

// The tracks stand in the order of the trak boxes, one for each; movieBox pairs them again by that
// order alone.
struct MovieIndex {
    std::vector<Track> tracks;
    uint32_t movieTimeScale = 0;
};

std::optional<MovieIndex> readMovieBox(const Bytes& d)
{
    const Span moov{fourCC("moov"), 0, kBoxHeader, int64_t(d.size())};
    MovieIndex index;
    const auto mvhd = child(d, moov, fourCC("mvhd"));
    if (!mvhd || mvhd->payloadSize() < 32) {
        return std::nullopt;
    }
    // Version 0 has 4 bytes of version and flags and two 32-bit times before the time scale: 4 + 8
    // = 12. Version 1 has two 64-bit times: 4 + 16 = 20. The 32 bytes checked above cover both.
    index.movieTimeScale = be32(&d[size_t(mvhd->payload + (d[size_t(mvhd->payload)] == 1 ? 20 : 12))]);
    // Gathered before the tracks are read, so it does not matter whether mvex stands before or
    // after the trak boxes.
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> defaults; // track: duration, size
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
        if (!tkhd || !mdia) {
            // One unreadable track rejects the whole movie box. Leaving it out would break the
            // pairing of tracks with trak boxes that movieBox depends on.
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
        // The track's id and handler must already be set: the defaults are looked up by id, and
        // readSampleTables treats sound differently. A time scale of 0 is refused because no
        // duration could be converted from it.
        if (track.timeScale == 0 || !readSampleTables(d, *stbl, track)) {
            return std::nullopt;
        }
        index.tracks.push_back(std::move(track));
    }
    return index;
}

// One run of samples of one fragment, before it is added.
struct Run {
    // Points into MovieIndex::tracks, so that vector must not grow while runs are held.
    Track* track = nullptr;
    int64_t offset = 0;
    std::optional<uint64_t> decodeTime; // on the first run of a track fragment
    // Runs parallel to durations: entry i of both describes the same sample.
    std::vector<uint32_t> sizes;
    std::vector<uint32_t> durations;
};

// Decides what becomes of the file. A Whole fragment joins the tables, CutShort makes the
// finalizer truncate the file at this fragment's start, and Malformed makes it report an error and
// leave the file as it was written.
enum class FragmentRead { Whole, CutShort, Malformed };

// Reads a fragment's runs: cut short when its media is not wholly before dataEnd.
FragmentRead readFragment(const Bytes& d, int64_t moofStart, int64_t dataEnd, MovieIndex& index, std::vector<Run>& runs)
{
    // The tracks are not changed here; the runs are only collected. A fragment that turns out to
    // be cut short in its second track therefore adds nothing from its first.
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
        // Takes the next optional field if its flag is set, otherwise the fallback. Each call
        // moves the position on, so the calls must follow the order of the fields, including the
        // two whose results are dropped. With just duration and size present and no base offset,
        // they are read at 8 and 12.
        auto field32 = [&](uint32_t flag, uint32_t fallback) {
            if (!(flags & flag)) {
                return fallback;
            }
            const uint32_t v = at + 4 <= tfhd->payloadSize() ? be32(h + at) : fallback;
            at += 4;
            return v;
        };
        // An explicit base offset, handled next, wins over both choices here. Without it the base
        // is the moof's start when the flag says so, else the end of the previous track fragment's
        // media.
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
        // Without a tfdt the time stays empty, and addRun then looks for no gap before this
        // fragment.
        if (const auto tfdt = child(d, traf, fourCC("tfdt")); tfdt && tfdt->payloadSize() >= 8) {
            const uint8_t* p = &d[size_t(tfdt->payload)];
            decodeTime = p[0] == 1 && tfdt->payloadSize() >= 12 ? be64(p + 4) : be32(p + 4);
        }
        // A run that gives no data offset of its own continues where the run before it ended.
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
            run.track = track;
            run.offset = next;
            if (runFlags & kTrunDataOffset) {
                // The offset is signed and counts from the base: with a moof at 1000 as the base
                // and an offset of 208, the media begins at 1208 in the file.
                run.offset = base + int32_t(be32(p + pos));
                pos += 4;
            }
            if (runFlags & kTrunFirstSampleFlags) {
                pos += 4;
            }
            // Each optional per-sample field takes 4 bytes, so a run that lists duration and size
            // uses 8 per sample.
            const int perSample = 4 * (bool(runFlags & kTrunDuration) + bool(runFlags & kTrunSize)
                                       + bool(runFlags & kTrunFlags) + bool(runFlags & kTrunCompositionOffset));
            // Checked once for the whole run, which is why the loop below can read its fields
            // without testing pos again.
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
                pos += 4 * (bool(runFlags & kTrunFlags) + bool(runFlags & kTrunCompositionOffset));
                run.sizes.push_back(size);
                run.durations.push_back(duration);
                bytes += size;
            }
            // dataEnd is the end of the last whole box. If a moof fills 1000 to 1200 and its mdat
            // was torn, dataEnd is 1200, and a run at 1208 is found to lack its media.
            if (run.offset < 0 || run.offset + bytes > dataEnd) {
                return FragmentRead::CutShort; // its media did not reach the file whole
            }
            next = run.offset + bytes;
            if (count > 0) {
                // The decode time belongs to the track fragment's first sample, so the first run
                // that has samples takes it and later runs carry none. Empty runs are dropped
                // without using it up.
                run.decodeTime = decodeTime;
                decodeTime.reset();
                runs.push_back(std::move(run));
            }
        }
        previousEnd = next;
    }
    return FragmentRead::Whole;
}

// Appends one run to its track. It must be called in file order, since durations add up and gaps
// are measured against the total so far. False means the sound sizes and durations disagree; what
// was added earlier stays in the track, so the caller has to give up on the index.
bool addRun(const Run& run)
{
    Track& track = *run.track;
    // Both times are in the track's scale: with 100 units so far and a run starting at 103, the
    // last sample is held 3 units longer. A run that starts early changes nothing, and sound is
    // not stretched.
    if (run.decodeTime && !track.isSound() && track.samples > 0 && *run.decodeTime > track.duration) {
        track.extendLast(*run.decodeTime - track.duration); // frames that never came: the last one is held
    }
    if (track.isSound() && track.constantSize > 0) {
        // PCM: each packet becomes its sample frames, one sample each, as the first movie box lists them.
        uint64_t frames = 0;
        for (size_t i = 0; i < run.sizes.size(); ++i) {
            // With 6-byte sample frames a packet of 6144 bytes holds 1024 of them, and its
            // duration must be 1024 too, because each one is listed below with a length of 1.
            if (run.sizes[i] % track.constantSize != 0 || run.sizes[i] / track.constantSize != run.durations[i]) {
                return false;
            }
            frames += run.durations[i];
        }
        if (frames > std::numeric_limits<uint32_t>::max()) {
            return false;
        }
        // The whole run becomes one chunk, as its packets lie next to each other in the file.
        track.chunks.push_back({uint64_t(run.offset), uint32_t(frames)});
        track.addTime(uint32_t(frames), 1);
        track.samples += frames;
        return true;
    }
    track.chunks.push_back({uint64_t(run.offset), uint32_t(run.sizes.size())});
    track.sizes.insert(track.sizes.end(), run.sizes.begin(), run.sizes.end());
    for (uint32_t duration : run.durations) {
        track.addTime(1, duration);
    }
    track.samples += run.sizes.size();
    return true;
}

// Converts a duration between time scales, rounding up so that the result does not fall short of
// the media: 1001 units at 30000 become 34 at 1000, not 33. The product is formed in 128 bits and
// the result capped at the largest signed 64-bit value.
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
    // A box that was already version 1 stays so, even for a short duration; its times would not
    // fit the narrow form for certain.
    const bool wide = wasWide || duration > std::numeric_limits<uint32_t>::max();
    const size_t times = wasWide ? 16 : 8;
    const size_t oldDuration = wasWide ? 8 : 4;
    // Where the fields after the duration begin. middle is 4 for mvhd and mdhd (the time scale)
    // and 8 for tkhd (track id and a reserved field), so a version 0 mvhd gives 4 + 8 + 4 + 4 =
    // 20.
    const size_t restAt = 4 + times + middle + oldDuration;
    if (size_t(s.payloadSize()) < restAt) {
        // Too short to hold a duration at all: the box is passed on unchanged.
        return Bytes(d.begin() + s.start, d.begin() + s.end);
    }
    Bytes payload;
    payload.push_back(wide ? 1 : 0);
    putBytes(payload, p + 1, 3);
    if (wasWide || !wide) {
        putBytes(payload, p + 4, times);
    } else {
        // Widening turns both 32-bit times into 64-bit ones along with the duration, so the box
        // grows by 4 + 4 + 4 = 12 bytes; box() works out the new size.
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
    // Children that are not sample tables are copied in their old order; the new tables are then
    // added after them from what the Track gathered.
    for (const Span& s : children(d, stbl.payload, stbl.end)) {
        switch (s.type) {
        case fourCC("stsd"): {
            Bytes stsd = copyOf(d, s);
            // Skips the box header, the version and flags and the entry count, 16 bytes with a
            // short header, to reach the first entry. The four bytes after that entry's own size
            // are its type.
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
        // A new entry is needed only where the sample count changes: chunks of 10, 10, 10 and 6
        // samples give the entries (1, 10) and (4, 6), with chunk numbers from 1.
        if (i == 0 || track.chunks[i].samples != track.chunks[i - 1].samples) {
            put32(stsc, uint32_t(i + 1));
            put32(stsc, track.chunks[i].samples);
            put32(stsc, 1);
            ++entries;
        }
    }
    // The count sits right after the 4 bytes of version and flags.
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

    // The table has one width for all its offsets, so a single chunk beyond 4 GiB moves every
    // entry to 64 bits.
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
        // None and empty mean different things: none copies the child as it was, while an empty
        // byte list takes it out of the container.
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
        // The track header counts in the movie's time scale, while mdhd further down takes
        // track.duration in the track's own scale.
        case fourCC("tkhd"): return withDuration(d, s, 8, trackMovieDuration);
        case fourCC("edts"): {
            // One edit over the whole track: its length follows the track. Anything else is left out.
            const auto elst = child(d, s, fourCC("elst"));
            // 20 bytes are the 8 before the first entry and one version 0 entry of 12. The new
            // length must fit the 32-bit field such an entry has.
            if (!elst || elst->payloadSize() < 20 || be32(&d[size_t(elst->payload + 4)]) != 1
                || trackMovieDuration > std::numeric_limits<uint32_t>::max()) {
                return Bytes{};
            }
            Bytes edts = copyOf(d, s);
            // Position of the entry's duration inside the copied edts: past the elst's version and
            // flags and its entry count.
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

Bytes movieBox(const Bytes& d, const MovieIndex& index, uint32_t timecodeFlags)
{
    const Span moov{fourCC("moov"), 0, kBoxHeader, int64_t(d.size())};
    uint64_t movieDuration = 0;
    for (const Track& track : index.tracks) {
        // The movie lasts as long as its longest track, compared in the movie's time scale.
        movieDuration = std::max(movieDuration, rescaleUp(track.duration, index.movieTimeScale, track.timeScale));
    }
    size_t trackIndex = 0;
    return container(d, moov, [&](const Span& s) -> std::optional<Bytes> {
        switch (s.type) {
        case fourCC("mvhd"): return withDuration(d, s, 4, movieDuration);
        case fourCC("mvex"): return Bytes{}; // no fragments any more
        case fourCC("trak"): {
            // Relies on readMovieBox having stored one Track for each trak in the same order;
            // container visits the children in that order too.
            const Track& track = index.tracks[trackIndex++];
            return trackBox(d, s, track, rescaleUp(track.duration, index.movieTimeScale, track.timeScale), timecodeFlags);
        }
        default: return std::nullopt;
        }
    });
}

// Has to be called before anything else can change errno.
QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

} // namespace

// Needs a descriptor open for reading and writing. The result's fields are filled in as the work
// proceeds, so after an error they show how far it came; regular is set last. The hook, if given,
// is called after each of three stages on disk, and the next stage begins when it returns.
FinalizedMovie finalizeFragmentedMovie(int fd, uint32_t timecodeFlags, const std::function<void(FinalizeStep)>& hook)
{
    FinalizedMovie result;
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        result.error = systemError();
        return result;
    }
    bool cutShort = false;
    const std::vector<Span> boxes = topLevelBoxes(fd, status.st_size, &cutShort);
    const auto moovAt = std::find_if(boxes.begin(), boxes.end(), [](const Span& s) { return s.type == fourCC("moov"); });
    if (moovAt == boxes.end()) {
        result.error = QStringLiteral("동영상 헤더가 없습니다");
        return result;
    }
    result.movieBoxFound = true;
    // boxes cannot be empty here, as a movie box was found in it.
    const int64_t dataEnd = boxes.back().end;
    // Every whole fragment joins the tables; a fragment cut short (a crash, a full disk) is cut off. A file
    // that holds anything else is left as it is.
    if (!cutShort && dataEnd != status.st_size) {
        result.error = QStringLiteral("알 수 없는 상자가 있습니다");
        return result;
    }
    const auto moovBytes = readBox(fd, *moovAt);
    auto index = moovBytes ? readMovieBox(*moovBytes) : std::nullopt;
    if (!index) {
        result.error = QStringLiteral("동영상 헤더를 읽을 수 없습니다");
        return result;
    }

    // Where the new movie box will go. By default this drops a torn box at the end; a fragment
    // without its media moves it further back.
    int64_t cut = dataEnd;
    bool malformed = false;
    std::vector<int64_t> toFree{moovAt->start}; // the old movie box, then every fragment and its index
    for (auto it = moovAt + 1; it != boxes.end(); ++it) {
        if (it->type == fourCC("mfra")) {
            // This index lists the fragments, so it has to go when they do.
            toFree.push_back(it->start);
            continue;
        }
        if (it->type != fourCC("moof")) {
            continue;
        }
        const auto moof = readBox(fd, *it);
        std::vector<Run> runs;
        // A fragment box that cannot be read or is over the size limit counts as malformed.
        const FragmentRead read = moof ? readFragment(*moof, it->start, dataEnd, *index, runs) : FragmentRead::Malformed;
        if (read == FragmentRead::Malformed) {
            malformed = true;
            // Leaving the loop instead of returning lets the totals of the fragments read so far
            // still be reported below.
            break;
        }
        if (read == FragmentRead::CutShort) {
            cut = it->start; // this fragment and everything after it did not reach the file whole
            break;
        }
        for (const Run& run : runs) {
            if (!addRun(run)) {
                result.error = QStringLiteral("조각의 샘플을 읽을 수 없습니다");
                return result;
            }
        }
        // Reached only after all of the fragment's runs were added, so a fragment missing from the
        // new index is not listed for freeing.
        toFree.push_back(it->start);
    }

    const Track* video = nullptr;
    for (const Track& track : index->tracks) {
        // Keeps the first video track and passes over later ones.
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
                // Replaces the length outright, so it can shrink as well as grow, but not to 0. A
                // picture of 250 units at scale 25 gives 10000 at scale 1000. With several
                // samples, only the last one can be extended.
                track.times = {{1, uint32_t(std::max<uint64_t>(target, 1))}};
                track.duration = track.times.front().delta;
            } else if (target > track.duration) {
                track.extendLast(target - track.duration);
            }
        }
    }
    result.hasMovie = true;
    // Set before the file is changed, so the caller has these totals even if a write below fails.
    result.videoSamples = int64_t(video->samples);
    result.videoDuration = int64_t(video->duration);
    result.videoTimeScale = video->timeScale;
    if (malformed) {
        result.error = QStringLiteral("조각을 읽을 수 없습니다"); // left as written: fragment readers still play it
        return result;
    }

    // The torn tail must go first, so that the new movie box follows the last kept box directly
    // and a walk over the top level reaches it.
    if (cut < status.st_size && ftruncate(fd, off_t(cut)) != 0) {
        result.error = systemError();
        return result;
    }
    const Bytes moov = movieBox(*moovBytes, *index, timecodeFlags);
    // The sync has to finish before the old movie box is overwritten. Otherwise a power loss could
    // leave a file with the old index gone and the new one not yet on disk.
    if (!writeAt(fd, cut, moov.data(), int64_t(moov.size())) || fdatasync(fd) != 0) {
        result.error = systemError(); // no room for it: the fragments stay as they are
        // Takes a partly written box off again. The first error was already saved, so a failure
        // here is added to it in brackets.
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
    // From the old movie box up to the new one: with the old at 32 and the new at 5000, the free
    // box is 4968 bytes long.
    const uint64_t hidden = uint64_t(cut - first.start);
    Bytes cover;
    if (hidden <= std::numeric_limits<uint32_t>::max()) {
        put32(cover, uint32_t(hidden));
        put32(cover, kFree);
    } else {
        // Beyond 4 GiB the header needs 16 bytes. Its extra 8 fall on the old movie box's content,
        // which is no longer needed and, with an mvhd of 40 bytes or more, is long enough for
        // them.
        put32(cover, 1);
        put32(cover, kFree);
        put64(cover, hidden);
    }
    uint8_t freeType[4];
    qToBigEndian<quint32>(kFree, freeType);
    // Synced before the fragments are touched, so that on disk they are already hidden when their
    // types begin to change.
    bool done = writeAt(fd, first.start, cover.data(), int64_t(cover.size())) && fdatasync(fd) == 0;
    if (done && hook) {
        hook(FinalizeStep::OldIndexHidden);
    }
    // Starts at 1 because entry 0 is the old movie box, which the cover has already replaced.
    for (size_t i = 1; done && i < toFree.size(); ++i) {
        // Only the type after the 4-byte size changes. The size stays, so a walk still steps from
        // box to box as before.
        done = writeAt(fd, toFree[i] + 4, freeType, 4);
    }
    // The freed types must be on disk before the cover shrinks, because from then on a reader
    // meets these boxes again.
    done = done && fdatasync(fd) == 0;
    if (done) {
        Bytes own;
        // Gives the free box the old movie box's exact extent, in the same header form it had, so
        // the next box starts where the walk expects it.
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
    // The new movie box stays in place here, and bytesAppended still counts it; only regular
    // remains unset.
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

// The sample index of a fragmented QuickTime movie as our writer leaves it: its boxes read back from disk,
// and every track's samples, chunks and times gathered from the first movie box and each whole fragment.
#pragma once

#include <QtEndian>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace QuickTimeBoxes {

using Bytes = std::vector<uint8_t>;

constexpr int64_t kBoxHeader = 8;
constexpr int64_t kLargeBoxHeader = 16;

constexpr uint32_t fourCC(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 | uint8_t(s[3]);
}

inline uint32_t be32(const uint8_t* p) { return qFromBigEndian<quint32>(p); }
inline uint64_t be64(const uint8_t* p) { return qFromBigEndian<quint64>(p); }

inline void put32(Bytes& out, uint32_t value)
{
    uint8_t bytes[4];
    qToBigEndian<quint32>(value, bytes);
    out.insert(out.end(), bytes, bytes + 4);
}

inline void put64(Bytes& out, uint64_t value)
{
    uint8_t bytes[8];
    qToBigEndian<quint64>(value, bytes);
    out.insert(out.end(), bytes, bytes + 8);
}

inline void putBytes(Bytes& out, const uint8_t* from, size_t count) { out.insert(out.end(), from, from + count); }

struct Span {
    uint32_t type = 0;
    int64_t start = 0;
    int64_t payload = 0;
    int64_t end = 0;
    int64_t payloadSize() const { return end - payload; }
};

// The boxes directly inside [from, to) of data, up to the first one that does not fit whole.
std::vector<Span> children(const Bytes& data, int64_t from, int64_t to);
std::optional<Span> child(const Bytes& data, const Span& parent, uint32_t type);

// Reads count bytes at offset; false when the file ends first or cannot be read (errno tells).
bool readAt(int fd, int64_t offset, uint8_t* into, int64_t count);
// The whole top-level boxes from the file's start; the walk stops at the first box cut short (*cutShort),
// of a type our movies never hold, or that cannot be read (*readFailed: the disk failed, errno tells).
std::vector<Span> topLevelBoxes(int fd, int64_t fileSize, bool* cutShort, bool* readFailed = nullptr);
// The media boxes among boxes: where sample bytes may lie.
std::vector<Span> mediaBoxes(const std::vector<Span>& boxes);
// count bytes at offset lie wholly inside the payload of one of the media boxes.
bool insideMedia(const std::vector<Span>& media, int64_t offset, int64_t count);
// A whole box's bytes, header included (none for a box too large to be an index).
std::optional<Bytes> readBox(int fd, const Span& span);

struct Chunk {
    uint64_t offset = 0;
    uint32_t samples = 0;
};

struct TimeRun {
    uint32_t count = 0;
    uint32_t delta = 0;
};

// One track's samples as the new movie box will list them.
struct Track {
    uint32_t id = 0;
    uint32_t handler = 0;
    uint32_t timeScale = 0;
    uint32_t constantSize = 0;   // sound: every sample (one sample frame) has this size
    std::vector<uint32_t> sizes; // otherwise: each sample's size
    std::vector<Chunk> chunks;
    std::vector<TimeRun> times;
    uint64_t samples = 0;
    uint64_t duration = 0;
    uint32_t defaultDuration = 0; // from the movie's fragment defaults
    uint32_t defaultSize = 0;

    bool isSound() const { return handler == fourCC("soun"); }

    void addTime(uint32_t count, uint32_t delta)
    {
        if (!times.empty() && times.back().delta == delta) {
            times.back().count += count;
        } else {
            times.push_back({count, delta});
        }
        duration += uint64_t(count) * delta;
    }

    // The bytes of chunk i (its samples' sizes); sampleIndex is its first sample's index.
    uint64_t chunkBytes(size_t i, uint64_t sampleIndex) const
    {
        if (constantSize > 0) {
            return uint64_t(chunks[i].samples) * constantSize;
        }
        uint64_t bytes = 0;
        for (uint64_t s = sampleIndex; s < sampleIndex + chunks[i].samples && s < sizes.size(); ++s) {
            bytes += sizes[size_t(s)];
        }
        return bytes;
    }

    // Keeps the first count chunks with their samples and times; the later ones are forgotten.
    void keepChunks(size_t count)
    {
        if (count >= chunks.size()) {
            return;
        }
        uint64_t kept = 0;
        for (size_t i = 0; i < count; ++i) {
            kept += chunks[i].samples;
        }
        chunks.resize(count);
        if (!sizes.empty()) {
            sizes.resize(size_t(std::min<uint64_t>(kept, sizes.size())));
        }
        std::vector<TimeRun> keptTimes;
        uint64_t left = kept;
        duration = 0;
        for (const TimeRun& run : times) {
            if (left == 0) {
                break;
            }
            const auto n = uint32_t(std::min<uint64_t>(run.count, left));
            keptTimes.push_back({n, run.delta});
            duration += uint64_t(n) * run.delta;
            left -= n;
        }
        times = std::move(keptTimes);
        samples = kept;
    }

    // The last sample lasts longer: a picture held over frames that never came.
    void extendLast(uint64_t by)
    {
        if (times.empty() || by == 0) {
            return;
        }
        TimeRun& last = times.back();
        const uint64_t longer = std::min<uint64_t>(uint64_t(last.delta) + by, std::numeric_limits<uint32_t>::max());
        duration += longer - last.delta;
        if (last.count > 1) {
            --last.count;
            times.push_back({1, uint32_t(longer)});
        } else {
            last.delta = uint32_t(longer);
        }
    }
};

// The movie's tracks in the order of its movie box.
struct Index {
    std::vector<Track> tracks;
    uint32_t movieTimeScale = 0;
};

// The tracks of the first movie box: the first fragment's samples, in the mdat that follows it.
std::optional<Index> readMovieBox(const Bytes& moov);

// One run of samples of one fragment, before it is added.
struct Run {
    Track* track = nullptr;
    int64_t offset = 0;
    std::optional<uint64_t> decodeTime; // on the first run of a track fragment
    std::vector<uint32_t> sizes;
    std::vector<uint32_t> durations;
};

enum class FragmentRead { Whole, CutShort, Malformed };

// Reads a fragment's runs (moof: its bytes, read from moofStart): cut short when its media does not lie
// wholly inside the media boxes that reached the file whole.
FragmentRead readFragment(const Bytes& moof, int64_t moofStart, const std::vector<Span>& media, Index& index,
                          std::vector<Run>& runs);

// Adds a run to its track; false when its samples do not fit the track (sound not in whole sample frames).
bool addRun(const Run& run);

} // namespace QuickTimeBoxes

// Walks QuickTime box headers down to the timecode sample description and rewrites its flags in place.
#include "Media/QuickTimeTimecode.h"

#include <QtEndian>

#include <array>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kBoxHeader = 8;
constexpr qint64 kLargeBoxHeader = 16;
constexpr qint64 kFullBoxHeader = 8; // version, flags and entry count of stsd
// Offsets inside a 'tmcd' sample description entry, from its start.
constexpr qint64 kEntryFlags = 20;
constexpr qint64 kEntryTimeScale = 24;
constexpr qint64 kEntryFrameDuration = 28;
constexpr qint64 kEntryFrameQuanta = 32;
constexpr qint64 kEntryMinimumSize = 34;

struct Box {
    quint32 type = 0;
    qint64 start = 0;
    qint64 payload = 0; // first byte after the header
    qint64 end = 0;
};

constexpr quint32 fourCC(const char (&s)[5])
{
    return quint32(uint8_t(s[0])) << 24 | quint32(uint8_t(s[1])) << 16 | quint32(uint8_t(s[2])) << 8 | uint8_t(s[3]);
}

// The box at offset, or none when its header is cut short. A size field of 0 ("to the end of the file")
// marks a box the muxer has not closed yet: treated as not written.
bool readAt(int fd, qint64 offset, uchar* bytes, qint64 count)
{
    return pread(fd, bytes, size_t(count), off_t(offset)) == ssize_t(count);
}

std::optional<Box> readBox(int fd, qint64 offset, qint64 limit)
{
    std::array<uchar, kLargeBoxHeader> header{};
    if (offset + kBoxHeader > limit || !readAt(fd, offset, header.data(), kBoxHeader)) {
        return std::nullopt;
    }
    Box box;
    box.start = offset;
    box.type = qFromBigEndian<quint32>(header.data() + 4);
    quint64 size = qFromBigEndian<quint32>(header.data());
    box.payload = offset + kBoxHeader;
    if (size == 1) {
        if (!readAt(fd, offset + kBoxHeader, header.data() + kBoxHeader, kBoxHeader)) {
            return std::nullopt;
        }
        size = qFromBigEndian<quint64>(header.data() + kBoxHeader);
        box.payload = offset + kLargeBoxHeader;
    }
    if (size < quint64(box.payload - offset) || size > quint64(limit - offset)) {
        return std::nullopt;
    }
    box.end = offset + qint64(size);
    return box;
}

std::optional<Box> findChild(int fd, qint64 from, qint64 to, quint32 type)
{
    for (qint64 offset = from; offset < to;) {
        const auto box = readBox(fd, offset, to);
        if (!box) {
            return std::nullopt;
        }
        if (box->type == type) {
            return box;
        }
        offset = box->end;
    }
    return std::nullopt;
}

std::optional<TimecodeSampleDescription> findIn(int fd)
{
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        return std::nullopt;
    }
    const qint64 size = status.st_size;
    const auto moov = findChild(fd, 0, size, fourCC("moov"));
    if (!moov) {
        return std::nullopt;
    }
    for (qint64 offset = moov->payload; offset < moov->end;) {
        const auto trak = readBox(fd, offset, moov->end);
        if (!trak) {
            return std::nullopt;
        }
        offset = trak->end;
        if (trak->type != fourCC("trak")) {
            continue;
        }
        std::optional<Box> box = trak;
        for (quint32 type : {fourCC("mdia"), fourCC("minf"), fourCC("stbl"), fourCC("stsd")}) {
            box = findChild(fd, box->payload, box->end, type);
            if (!box) {
                break;
            }
        }
        if (!box) {
            continue;
        }
        const auto entry = readBox(fd, box->payload + kFullBoxHeader, box->end);
        if (!entry || entry->type != fourCC("tmcd") || entry->end - entry->start < kEntryMinimumSize) {
            continue;
        }
        std::array<uchar, kEntryMinimumSize> bytes{};
        if (!readAt(fd, entry->start, bytes.data(), kEntryMinimumSize)) {
            return std::nullopt;
        }
        TimecodeSampleDescription description;
        description.flagsOffset = entry->start + kEntryFlags;
        description.flags = qFromBigEndian<quint32>(bytes.data() + kEntryFlags);
        description.timeScale = qFromBigEndian<quint32>(bytes.data() + kEntryTimeScale);
        description.frameDuration = qFromBigEndian<quint32>(bytes.data() + kEntryFrameDuration);
        description.frameQuanta = bytes[kEntryFrameQuanta];
        return description;
    }
    return std::nullopt;
}

} // namespace

std::optional<TimecodeSampleDescription> findTimecodeSampleDescription(int fd)
{
    return findIn(fd);
}

TimecodePatchResult patchTimecodeFlags(int fd, uint32_t flags)
{
    // The muxer keeps appending through its own descriptor meanwhile, and never goes back into a movie
    // box once that box is closed, so the bytes found here are final.
    const auto description = findIn(fd);
    if (!description) {
        return TimecodePatchResult::NotYetWritten;
    }
    if (description->flags == flags) {
        return TimecodePatchResult::Patched;
    }
    std::array<uchar, 4> bytes{};
    qToBigEndian<quint32>(flags, bytes.data());
    if (pwrite(fd, bytes.data(), bytes.size(), off_t(description->flagsOffset)) != ssize_t(bytes.size())) {
        return TimecodePatchResult::Failed;
    }
    return TimecodePatchResult::Patched;
}

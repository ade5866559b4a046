// The ProRes frame writer: frame header with the quantisation matrices and colour tags, one progressive
// picture of slices (eight macroblocks wide where the width allows), each slice's luma and chroma blocks
// transformed, quantised and entropy-coded (DC differences and AC runs and levels with adaptive
// codebooks, the blocks' coefficients interleaved in scan order).
#include "Platform/ProResFrameEncoder.h"

#include "Platform/EncoderPool.h"
#include "Platform/ProResTables.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kFrameHeaderSize = 148;   // fixed part and both matrices
constexpr int kPictureHeaderSize = 8;
constexpr int kSliceHeaderSize = 6;     // no alpha
constexpr int kMaxSliceBytes = 65535;   // the slice table holds 16-bit sizes
constexpr int kMaxBlocksPerSlice = (1 << prores::kLog2SliceMacroblocks) * 12;
// Our transform is orthonormal; the decoder's coefficients carry two more bits.
constexpr float kCoefficientScale = 4.0f;
// Rounding of the AC levels per flavour: well below one half, so that small coefficients (mostly noise)
// become zero, like a dead zone. It keeps the bytes of prores_ks with a fixed quantiser at a better PSNR;
// Proxy truncates, as its coarse matrix spends more on smooth pictures otherwise. DC is rounded to nearest.
constexpr float kAcBias[] = {0.0f, 0.08f, 0.08f, 0.08f, 0.08f};
constexpr float kDcBias = 0.5f;
constexpr int kBt709 = 1;
constexpr int kSampleCentre = 512;

void putBigEndian16(uint8_t* at, unsigned value)
{
    at[0] = uint8_t(value >> 8);
    at[1] = uint8_t(value);
}

void putBigEndian32(uint8_t* at, uint32_t value)
{
    at[0] = uint8_t(value >> 24);
    at[1] = uint8_t(value >> 16);
    at[2] = uint8_t(value >> 8);
    at[3] = uint8_t(value);
}

// Most significant bit first, 32 bits at a time.
class BitWriter {
public:
    explicit BitWriter(uint8_t* out) : m_start(out), m_out(out) {}

    // value fits in bits; bits ≤ 32.
    void put(uint32_t value, int bits)
    {
        m_acc = (m_acc << bits) | value;
        m_bits += bits;
        if (m_bits >= 32) {
            m_bits -= 32;
            putBigEndian32(m_out, uint32_t(m_acc >> m_bits));
            m_out += 4;
        }
    }

    // Pads with zero bits to a whole byte; returns the bytes written.
    size_t finish()
    {
        while (m_bits > 0) {
            const int take = std::min(m_bits, 8);
            *m_out++ = uint8_t((m_acc << (8 - take)) >> (m_bits - take));
            m_bits -= take;
        }
        m_bits = 0;
        return size_t(m_out - m_start);
    }

private:
    uint8_t* m_start;
    uint8_t* m_out;
    uint64_t m_acc = 0;
    int m_bits = 0;
};

// A value in one of the bitstream's codebooks: Rice below the switch point, exponential-Golomb above.
inline void putCodeword(BitWriter& writer, uint8_t codebook, uint32_t value)
{
    const int switchBits = codebook & 3;
    const int riceOrder = codebook >> 5;
    const int expOrder = (codebook >> 2) & 7;
    const uint32_t switchValue = uint32_t(switchBits + 1) << riceOrder;
    if (value < switchValue) {
        const int quotient = int(value >> riceOrder);
        writer.put((1u << riceOrder) | (value & ((1u << riceOrder) - 1)), quotient + 1 + riceOrder);
    } else {
        const uint32_t code = value - switchValue + (1u << expOrder);
        const int length = 32 - __builtin_clz(code);
        const int zeros = length - expOrder + switchBits;
        if (zeros + length > 32) {
            writer.put(0, zeros);
            writer.put(code, length);
        } else {
            writer.put(code, zeros + length);
        }
    }
}

inline uint32_t signedToCode(int value)
{
    return uint32_t(value * 2) ^ uint32_t(value >> 31);
}

// DC of every block: the first as a value, the rest as differences whose sign is coded against the last.
void putDcs(BitWriter& writer, const int16_t* levels, int blockCount)
{
    int previous = levels[0];
    putCodeword(writer, prores::kFirstDcCodebook, signedToCode(previous));
    uint32_t lastCode = 5;
    bool negative = false;
    for (int b = 1; b < blockCount; ++b) {
        const int dc = levels[b * 64];
        const int delta = dc - previous;
        previous = dc;
        uint32_t code = 0;
        if (delta == 0) {
            negative = false;
        } else {
            const uint32_t magnitude = uint32_t(std::abs(delta));
            const bool nowNegative = delta < 0;
            code = nowNegative != negative ? magnitude * 2 - 1 : magnitude * 2; // odd codes flip the sign
            negative = nowNegative;
        }
        putCodeword(writer, prores::kDcCodebook[std::min<uint32_t>(lastCode, 6)], code);
        lastCode = code;
    }
}

// AC coefficients of all blocks interleaved: scan position by scan position, block by block; runs of
// zeros and level magnitudes each choose their codebook by the previous one.
void putAcs(BitWriter& writer, const int16_t* levels, int blockCount, const uint8_t* scan)
{
    uint32_t run = 0;
    uint32_t lastRun = 4;
    uint32_t lastLevel = 2;
    for (int i = 1; i < 64; ++i) {
        const int at = scan[i];
        for (int b = 0; b < blockCount; ++b) {
            const int level = levels[b * 64 + at];
            if (level == 0) {
                ++run;
                continue;
            }
            putCodeword(writer, prores::kRunCodebook[std::min<uint32_t>(lastRun, 15)], run);
            lastRun = run;
            run = 0;
            const uint32_t magnitude = uint32_t(std::abs(level));
            putCodeword(writer, prores::kLevelCodebook[std::min<uint32_t>(lastLevel, 9)], magnitude - 1);
            lastLevel = magnitude;
            writer.put(level < 0 ? 1 : 0, 1);
        }
    }
}

// The scan in our transform's (transposed) coefficient order.
struct TransposedScan {
    uint8_t order[64];
    TransposedScan()
    {
        for (int i = 0; i < 64; ++i) {
            const int raster = prores::kProgressiveScan[size_t(i)];
            order[i] = uint8_t((raster % 8) * 8 + raster / 8);
        }
    }
};
const TransposedScan kScan;

struct alignas(32) SliceScratch {
    float samples[kMaxBlocksPerSlice * 64];
    int16_t levels[kMaxBlocksPerSlice * 64];
};

inline float sample10(uint8_t value)
{
    return float(int(value) * 4 - kSampleCentre);
}

} // namespace

bool ProResFrameEncoder::validSize(int width, int height)
{
    return width > 0 && height > 0 && width <= 65535 && height <= 65535;
}

ProResFrameEncoder::ProResFrameEncoder(const ProResFrameSettings& settings)
    : m_settings(settings)
    , m_transform(proResTransform(settings.kernel))
    , m_pool(settings.pool ? settings.pool : &EncoderPool::shared())
    , m_444(settings.profile == 4)
    , m_mbWidth((settings.width + 15) / 16)
    , m_mbHeight((settings.height + 15) / 16)
    , m_qscale(settings.quantiserScale > 0 ? settings.quantiserScale : prores::kQuantiserScale[size_t(settings.profile)])
{
    // Slices of eight macroblocks; the rest of a row in slices of four, two and one.
    int mbCount = 1 << prores::kLog2SliceMacroblocks;
    for (int mbX = 0; mbX < m_mbWidth;) {
        while (m_mbWidth - mbX < mbCount) {
            mbCount >>= 1;
        }
        m_slices.push_back({mbX, mbCount});
        mbX += mbCount;
    }
    m_rows.resize(size_t(m_mbHeight));
    for (Row& row : m_rows) {
        row.sliceSizes.resize(m_slices.size());
    }
    m_quantisers.resize(129);
    for (int qscale = m_qscale; qscale <= 128; qscale *= 2) {
        prepareQuantiser(qscale);
    }

    const int profile = settings.profile;
    m_frameHeader.assign(kFrameHeaderSize, 0);
    uint8_t* h = m_frameHeader.data();
    putBigEndian16(h, kFrameHeaderSize);
    putBigEndian16(h + 2, m_444 ? 1 : 0); // bitstream version: 1 for 4:4:4
    std::memcpy(h + 4, "tkpr", 4);       // encoder identifier
    putBigEndian16(h + 8, unsigned(settings.width));
    putBigEndian16(h + 10, unsigned(settings.height));
    h[12] = uint8_t((m_444 ? 3 : 2) << 6); // chroma format; interlace mode 0: progressive
    h[13] = 0;                             // aspect ratio and frame rate: unknown
    h[14] = kBt709;                        // colour primaries
    h[15] = kBt709;                        // transfer characteristic
    h[16] = kBt709;                        // matrix coefficients
    h[17] = 0;                             // no alpha
    h[19] = 0x3;                           // both matrices follow
    std::memcpy(h + 20, prores::kLumaMatrix[size_t(profile)].data(), 64);
    std::memcpy(h + 84, prores::kChromaMatrix[size_t(profile)].data(), 64);
}

ProResFrameEncoder::~ProResFrameEncoder() = default;

void ProResFrameEncoder::prepareQuantiser(int qscale)
{
    auto q = std::make_unique<Quantiser>();
    const auto& luma = prores::kLumaMatrix[size_t(m_settings.profile)];
    const auto& chroma = prores::kChromaMatrix[size_t(m_settings.profile)];
    for (int raster = 0; raster < 64; ++raster) {
        const int transposed = (raster % 8) * 8 + raster / 8;
        q->scale[0][transposed] = kCoefficientScale / float(luma[size_t(raster)] * qscale);
        q->scale[1][transposed] = kCoefficientScale / float(chroma[size_t(raster)] * qscale);
        q->bias[0][transposed] = q->bias[1][transposed] = raster == 0 ? kDcBias : kAcBias[m_settings.profile];
    }
    m_quantisers[size_t(qscale)] = std::move(q);
}

std::vector<uint8_t> ProResFrameEncoder::encode(const PixelBuffer& frame)
{
    std::vector<uint8_t> out;
    encode(frame, [&out](size_t size) {
        out.resize(size);
        return out.data();
    });
    return out;
}

bool ProResFrameEncoder::encode(const PixelBuffer& frame, const std::function<uint8_t*(size_t)>& allocate)
{
    m_pool->run(m_mbHeight, [this, &frame](int mbY) { encodeRow(frame, mbY); });

    const size_t sliceCount = m_slices.size() * m_rows.size();
    size_t pictureSize = kPictureHeaderSize + 2 * sliceCount;
    for (const Row& row : m_rows) {
        pictureSize += row.size;
    }
    const size_t frameSize = 8 + kFrameHeaderSize + pictureSize;
    uint8_t* out = allocate(frameSize);
    if (!out) {
        return false;
    }
    putBigEndian32(out, uint32_t(frameSize));
    std::memcpy(out + 4, "icpf", 4);
    std::memcpy(out + 8, m_frameHeader.data(), kFrameHeaderSize);
    uint8_t* picture = out + 8 + kFrameHeaderSize;
    picture[0] = kPictureHeaderSize << 3;
    putBigEndian32(picture + 1, uint32_t(pictureSize));
    putBigEndian16(picture + 5, unsigned(sliceCount));
    picture[7] = uint8_t(prores::kLog2SliceMacroblocks << 4);
    uint8_t* table = picture + kPictureHeaderSize;
    uint8_t* data = table + 2 * sliceCount;
    for (const Row& row : m_rows) {
        for (uint32_t size : row.sliceSizes) {
            putBigEndian16(table, size);
            table += 2;
        }
        std::memcpy(data, row.data.get(), row.size);
        data += row.size;
    }
    return true;
}

void ProResFrameEncoder::encodeRow(const PixelBuffer& frame, int mbY)
{
    Row& row = m_rows[size_t(mbY)];
    size_t used = 0;
    for (size_t s = 0; s < m_slices.size(); ++s) {
        const Slice& slice = m_slices[s];
        // Room for the slice at its largest before it is shortened: every coefficient at eight bytes.
        const size_t worst = size_t(slice.mbCount) * (m_444 ? 12 : 8) * (64 * 8 + 8) + 64;
        if (row.capacity < used + worst) {
            const size_t capacity = (used + worst) * 2;
            auto grown = std::make_unique_for_overwrite<uint8_t[]>(capacity);
            std::memcpy(grown.get(), row.data.get(), used);
            row.data = std::move(grown);
            row.capacity = capacity;
        }
        int qscale = m_qscale;
        size_t size = encodeSlice(frame, slice.mbX, mbY, slice.mbCount, qscale, row.data.get() + used);
        while (size > kMaxSliceBytes && qscale * 2 <= 128) {
            // A guard: 8-bit pictures stay far below the slice table's limit at every flavour's scale.
            qscale *= 2;
            size = encodeSlice(frame, slice.mbX, mbY, slice.mbCount, qscale, row.data.get() + used);
        }
        row.sliceSizes[s] = uint32_t(size);
        used += size;
    }
    row.size = used;
}

size_t ProResFrameEncoder::encodeSlice(const PixelBuffer& frame, int mbX, int mbY, int mbCount, int qscale, uint8_t* out)
{
    thread_local SliceScratch scratch;
    const int width = frame.width();
    const int height = frame.height();
    const int chromaWidth = (width + 1) / 2;
    const int x0 = mbX * 16;
    const int y0 = mbY * 16;
    const int pixels = mbCount * 16;
    const bool inside = x0 + pixels <= width && y0 + 16 <= height;
    const Quantiser& q = quantiser(qscale);

    out[0] = kSliceHeaderSize << 3;
    out[1] = uint8_t(qscale);
    size_t used = kSliceHeaderSize;
    size_t planeSizes[3] = {};

    // Luma: four blocks per macroblock, left to right, top to bottom.
    const int lumaBlocks = mbCount * 4;
    for (int r = 0; r < 16; ++r) {
        const uint8_t* line = frame.row(std::min(y0 + r, height - 1));
        float* blockRow = scratch.samples + (r / 8) * 2 * 64 + (r % 8) * 8;
        for (int c = 0; c < pixels; ++c) {
            const int x = inside ? x0 + c : std::min(x0 + c, width - 1);
            const int mb = c / 16;
            const int inMb = c % 16;
            blockRow[mb * 4 * 64 + (inMb / 8) * 64 + inMb % 8] = sample10(line[x * 2 + 1]);
        }
    }
    m_transform(scratch.samples, lumaBlocks, q.scale[0], q.bias[0], scratch.levels);
    {
        BitWriter writer(out + used);
        putDcs(writer, scratch.levels, lumaBlocks);
        putAcs(writer, scratch.levels, lumaBlocks, kScan.order);
        planeSizes[0] = writer.finish();
        used += planeSizes[0];
    }

    // Chroma: 4:2:2 has two blocks per macroblock (top, bottom); 4:4:4 four, column by column.
    for (int plane = 0; plane < 2; ++plane) {
        const int byteOffset = plane == 0 ? 0 : 2;
        int blocks = 0;
        if (m_444) {
            blocks = mbCount * 4;
            for (int r = 0; r < 16; ++r) {
                const uint8_t* line = frame.row(std::min(y0 + r, height - 1));
                for (int c = 0; c < pixels; ++c) {
                    const int x = inside ? x0 + c : std::min(x0 + c, width - 1);
                    const int mb = c / 16;
                    const int inMb = c % 16;
                    scratch.samples[mb * 4 * 64 + ((inMb / 8) * 2 + r / 8) * 64 + (r % 8) * 8 + inMb % 8] =
                        sample10(line[(x / 2) * 4 + byteOffset]);
                }
            }
        } else {
            blocks = mbCount * 2;
            const int cx0 = mbX * 8;
            const int chromaPixels = mbCount * 8;
            const bool chromaInside = cx0 + chromaPixels <= chromaWidth && y0 + 16 <= height;
            for (int r = 0; r < 16; ++r) {
                const uint8_t* line = frame.row(std::min(y0 + r, height - 1));
                for (int c = 0; c < chromaPixels; ++c) {
                    const int x = chromaInside ? cx0 + c : std::min(cx0 + c, chromaWidth - 1);
                    const int mb = c / 8;
                    scratch.samples[mb * 2 * 64 + (r / 8) * 64 + (r % 8) * 8 + c % 8] = sample10(line[x * 4 + byteOffset]);
                }
            }
        }
        m_transform(scratch.samples, blocks, q.scale[1], q.bias[1], scratch.levels);
        BitWriter writer(out + used);
        putDcs(writer, scratch.levels, blocks);
        putAcs(writer, scratch.levels, blocks, kScan.order);
        planeSizes[1 + plane] = writer.finish();
        used += planeSizes[1 + plane];
    }
    putBigEndian16(out + 2, unsigned(std::min<size_t>(planeSizes[0], 0xFFFF)));
    putBigEndian16(out + 4, unsigned(std::min<size_t>(planeSizes[1], 0xFFFF)));
    return used;
}

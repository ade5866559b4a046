// The ProRes frame writer: frame header with the quantisation matrices and colour tags, one progressive
// picture of slices (eight macroblocks wide where the width allows), each slice's luma and chroma blocks
// transformed, quantised and entropy-coded (DC differences and AC runs and levels with adaptive
// codebooks, the blocks' coefficients interleaved in scan order).
#include "Media/ProResFrameEncoder.h"

#include "Media/EncoderPool.h"
#include "Media/ProResTables.h"

#include <algorithm>
#include <cstring>

#include <emmintrin.h>

namespace {

constexpr int kFrameHeaderSize = 148;   // fixed part and both matrices
constexpr int kPictureHeaderSize = 8;
constexpr int kSliceHeaderSize = 6;     // no alpha
constexpr int kMaxSliceBytes = 65535;   // the slice table holds 16-bit sizes
constexpr int kMaxPlainQuantiserScale = 128; // larger scales take another code in the slice header
constexpr int kMaxBlocksPerSlice = (1 << prores::kLog2SliceMacroblocks) * 12;
// Our transform is orthonormal; the decoder's coefficients carry two more bits.
constexpr float kCoefficientScale = 4.0f;
// Rounding of the AC levels per flavour: truncation or well below one half, so that small coefficients
// (mostly noise) become zero, like a dead zone. Chosen so that the bytes stay within a few per cent of
// prores_ks with a fixed quantiser at an equal or better PSNR; the coarse Proxy matrix spends far more on
// smooth pictures with any rounding up. DC is rounded to nearest.
constexpr float kAcBias[] = {0.0f, 0.03f, 0.03f, 0.08f, 0.08f};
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

// Most significant bit first, without a branch: the pending bits sit at the top of a 64-bit word, which
// is stored whole after every put, and the output moves on by the bytes completed. The output needs eight
// bytes of room beyond what is written.
class BitWriter {
public:
    explicit BitWriter(uint8_t* out) : m_start(out), m_out(out) {}

    // value fits in bits; 1 ≤ bits ≤ 32.
    __attribute__((always_inline)) void put(uint32_t value, int bits)
    {
        m_acc |= uint64_t(value) << (64 - m_bits - bits);
        const uint64_t word = __builtin_bswap64(m_acc);
        std::memcpy(m_out, &word, 8);
        const int total = m_bits + bits;
        const int bytes = total >> 3;
        m_out += bytes;
        m_acc <<= bytes * 8;
        m_bits = total & 7;
    }

    // The last byte is already stored, padded with zero bits; returns the bytes written.
    size_t finish() const { return size_t(m_out - m_start) + (m_bits > 0 ? 1 : 0); }

private:
    uint8_t* m_start;
    uint8_t* m_out;
    uint64_t m_acc = 0;
    int m_bits = 0; // fewer than 8 between puts
};

// A value in one of the bitstream's codebooks: Rice below the switch point, exponential-Golomb above.
__attribute__((always_inline)) inline void putCodeword(BitWriter& writer, uint8_t codebook, uint32_t value)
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
// Compiled twice: for processors with BMI2's shifts and for any.
__attribute__((target_clones("arch=haswell", "default"))) void putDcs(BitWriter& writer, const int16_t* levels, int blockCount)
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

// Codewords of the small values, by codebook: most runs and levels are looked up, not computed.
constexpr int kTabledValues = 64;
struct Codeword {
    uint32_t bits;
    uint32_t length;
};
struct CodewordTables {
    Codeword run[16][kTabledValues];   // [previous run, at most 15][run]
    Codeword level[10][kTabledValues]; // [previous level, at most 9][level − 1], a zero sign bit appended
    CodewordTables()
    {
        auto make = [](uint8_t codebook, uint32_t value) {
            // The codeword as the writer would write it, read back as bits and a length.
            const int switchBits = codebook & 3;
            const int riceOrder = codebook >> 5;
            const int expOrder = (codebook >> 2) & 7;
            const uint32_t switchValue = uint32_t(switchBits + 1) << riceOrder;
            if (value < switchValue) {
                const uint32_t quotient = value >> riceOrder;
                return Codeword{(1u << riceOrder) | (value & ((1u << riceOrder) - 1)), quotient + 1 + uint32_t(riceOrder)};
            }
            const uint32_t code = value - switchValue + (1u << expOrder);
            const int length = 32 - __builtin_clz(code);
            return Codeword{code, uint32_t(2 * length - expOrder + switchBits)};
        };
        for (int previous = 0; previous < 16; ++previous) {
            for (uint32_t value = 0; value < kTabledValues; ++value) {
                run[previous][value] = make(prores::kRunCodebook[size_t(previous)], value);
            }
        }
        for (int previous = 0; previous < 10; ++previous) {
            for (uint32_t value = 0; value < kTabledValues; ++value) {
                const Codeword c = make(prores::kLevelCodebook[size_t(previous)], value);
                level[previous][value] = {c.bits << 1, c.length + 1};
            }
        }
    }
};
const CodewordTables kCodewords;

// Bit k of the result: coefficient k of the 64 is not zero.
inline uint64_t nonZeroMask(const int16_t* coefficients)
{
    uint64_t mask = 0;
    const __m128i zero = _mm_setzero_si128();
    for (int chunk = 0; chunk < 4; ++chunk) {
        const auto* at = reinterpret_cast<const __m128i*>(coefficients + chunk * 16);
        const __m128i bytes = _mm_packs_epi16(_mm_load_si128(at), _mm_load_si128(at + 1));
        const uint32_t zeros = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)));
        mask |= uint64_t(~zeros & 0xFFFF) << (chunk * 16);
    }
    return mask;
}

// Where each coefficient (in our transform's order) goes in the AC coding order: its scan position.
struct InverseScan {
    uint8_t position[64];
    InverseScan()
    {
        for (int i = 0; i < 64; ++i) {
            const int raster = prores::kProgressiveScan[size_t(i)];
            position[(raster % 8) * 8 + raster / 8] = uint8_t(i);
        }
    }
};
const InverseScan kInverseScan;

// The AC levels of eight blocks at a time into coding order: an 8×8 transpose of each eight coefficients
// of the eight blocks puts one coefficient of all eight side by side, stored at its scan position.
void interleaveByEights(const int16_t* levels, int blockCount, int16_t* sequence)
{
    for (int group = 0; group < blockCount; group += 8) {
        const int16_t* blocks = levels + group * 64;
        for (int chunk = 0; chunk < 64; chunk += 8) {
            __m128i r[8];
            for (int b = 0; b < 8; ++b) {
                r[b] = _mm_load_si128(reinterpret_cast<const __m128i*>(blocks + b * 64 + chunk));
            }
            const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
            const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
            const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
            const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
            const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
            const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
            const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
            const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
            const __m128i columns[8] = {_mm_unpacklo_epi64(b0, b4), _mm_unpackhi_epi64(b0, b4),
                                        _mm_unpacklo_epi64(b1, b5), _mm_unpackhi_epi64(b1, b5),
                                        _mm_unpacklo_epi64(b2, b6), _mm_unpackhi_epi64(b2, b6),
                                        _mm_unpacklo_epi64(b3, b7), _mm_unpackhi_epi64(b3, b7)};
            for (int k = 0; k < 8; ++k) {
                const int position = kInverseScan.position[chunk + k];
                if (position > 0) { // the DC is coded apart
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(sequence + (position - 1) * blockCount + group), columns[k]);
                }
            }
        }
    }
}

// AC coefficients of all blocks interleaved: scan position by scan position, block by block; runs of
// zeros and level magnitudes each choose their codebook by the previous one. sequence has room for
// 64 × blockCount values. Compiled twice, like putDcs.
__attribute__((target_clones("arch=haswell", "default"))) void putAcs(BitWriter& output, const int16_t* levels, int blockCount, const uint8_t* scan, int16_t* sequence)
{
    BitWriter writer = output; // a local copy stays in registers: the byte stores cannot touch it
    const int count = 63 * blockCount;
    if (blockCount % 8 == 0) {
        interleaveByEights(levels, blockCount, sequence);
    } else {
        for (int i = 1; i < 64; ++i) {
            const int at = scan[i];
            int16_t* out = sequence + (i - 1) * blockCount;
            for (int b = 0; b < blockCount; ++b) {
                out[b] = levels[b * 64 + at];
            }
        }
    }
    const int padded = (count + 63) & ~63;
    std::fill(sequence + count, sequence + padded, int16_t(0));

    int last = -1; // position of the last coded coefficient
    uint32_t lastRun = 4;
    uint32_t lastLevel = 2;
    for (int chunk = 0; chunk < padded; chunk += 64) {
        for (uint64_t mask = nonZeroMask(sequence + chunk); mask; mask &= mask - 1) {
            const int position = chunk + __builtin_ctzll(mask);
            const uint32_t run = uint32_t(position - last - 1);
            last = position;
            const int level = sequence[position];
            const uint32_t magnitude = uint32_t(level < 0 ? -level : level);
            const uint32_t sign = level < 0 ? 1 : 0;
            const uint32_t runTable = std::min<uint32_t>(lastRun, 15);
            const uint32_t levelTable = std::min<uint32_t>(lastLevel, 9);
            if (run < kTabledValues && magnitude <= kTabledValues) {
                const Codeword r = kCodewords.run[runTable][run];
                const Codeword l = kCodewords.level[levelTable][magnitude - 1];
                writer.put((r.bits << l.length) | l.bits | sign, int(r.length + l.length));
            } else {
                putCodeword(writer, prores::kRunCodebook[runTable], run);
                putCodeword(writer, prores::kLevelCodebook[levelTable], magnitude - 1);
                writer.put(sign, 1);
            }
            lastRun = run;
            lastLevel = magnitude;
        }
    }
    output = writer;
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
    int16_t sequence[kMaxBlocksPerSlice * 64]; // AC levels in coding order
};

inline float sample10(uint8_t value)
{
    return float(int(value) * 4 - kSampleCentre);
}


// The fast gathers for slices wholly inside the picture: eight samples at a time from the UYVY rows,
// widened to 10 bits and centred. (SSE2 is part of every x86-64 processor.)
inline void storeSamples(float* out, __m128i values32lo, __m128i values32hi)
{
    const __m128 four = _mm_set1_ps(4.0f);
    const __m128 centre = _mm_set1_ps(float(kSampleCentre));
    _mm_store_ps(out, _mm_sub_ps(_mm_mul_ps(_mm_cvtepi32_ps(values32lo), four), centre));
    _mm_store_ps(out + 4, _mm_sub_ps(_mm_mul_ps(_mm_cvtepi32_ps(values32hi), four), centre));
}

void gatherLuma(const PixelBuffer& frame, int x0, int y0, int mbCount, float* samples)
{
    const __m128i zero = _mm_setzero_si128();
    for (int r = 0; r < 16; ++r) {
        const uint8_t* line = frame.row(y0 + r) + size_t(x0) * 2;
        for (int group = 0; group < mbCount * 2; ++group) { // eight pixels: one block row
            const __m128i pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + group * 16));
            const __m128i luma = _mm_srli_epi16(pairs, 8);
            float* out = samples + ((group / 2) * 4 + (group % 2) + (r / 8) * 2) * 64 + (r % 8) * 8;
            storeSamples(out, _mm_unpacklo_epi16(luma, zero), _mm_unpackhi_epi16(luma, zero));
        }
    }
}

// Four pairs' Cb (byteOffset 0) or Cr (2) as 32-bit values.
inline __m128i chromaOfPairs(const uint8_t* at, int byteOffset)
{
    const __m128i pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i bytes = byteOffset == 0 ? pairs : _mm_srli_epi32(pairs, 16);
    return _mm_and_si128(bytes, _mm_set1_epi32(0xFF));
}

void gatherChroma422(const PixelBuffer& frame, int cx0, int y0, int mbCount, int byteOffset, float* samples)
{
    for (int r = 0; r < 16; ++r) {
        const uint8_t* line = frame.row(y0 + r) + size_t(cx0) * 4;
        for (int mb = 0; mb < mbCount; ++mb) { // eight chroma samples: one block row
            float* out = samples + (mb * 2 + r / 8) * 64 + (r % 8) * 8;
            storeSamples(out, chromaOfPairs(line + mb * 32, byteOffset), chromaOfPairs(line + mb * 32 + 16, byteOffset));
        }
    }
}

void gatherChroma444(const PixelBuffer& frame, int x0, int y0, int mbCount, int byteOffset, float* samples)
{
    const __m128 four = _mm_set1_ps(4.0f);
    const __m128 centre = _mm_set1_ps(float(kSampleCentre));
    for (int r = 0; r < 16; ++r) {
        const uint8_t* line = frame.row(y0 + r) + size_t(x0) * 2;
        for (int group = 0; group < mbCount * 2; ++group) { // eight pixels, four pairs: one block row
            const __m128 values = _mm_sub_ps(_mm_mul_ps(_mm_cvtepi32_ps(chromaOfPairs(line + group * 16, byteOffset)), four), centre);
            // Blocks column by column within the macroblock.
            float* out = samples + ((group / 2) * 4 + (group % 2) * 2 + r / 8) * 64 + (r % 8) * 8;
            _mm_store_ps(out, _mm_unpacklo_ps(values, values));
            _mm_store_ps(out + 4, _mm_unpackhi_ps(values, values));
        }
    }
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
    , m_444(isFourFourFour(settings.profile))
    , m_mbWidth((settings.width + 15) / 16)
    , m_mbHeight((settings.height + 15) / 16)
    , m_qscale(settings.quantiserScale > 0 ? std::min(settings.quantiserScale, kMaxPlainQuantiserScale)
                                           : prores::kQuantiserScale[size_t(settings.profile)])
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

    const auto profile = size_t(settings.profile);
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
    std::memcpy(h + 20, prores::kLumaMatrix[profile].data(), 64);
    std::memcpy(h + 84, prores::kChromaMatrix[profile].data(), 64);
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
        q->bias[0][transposed] = q->bias[1][transposed] = raster == 0 ? kDcBias : kAcBias[size_t(m_settings.profile)];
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
    if (inside) {
        gatherLuma(frame, x0, y0, mbCount, scratch.samples);
    } else for (int r = 0; r < 16; ++r) {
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
        putAcs(writer, scratch.levels, lumaBlocks, kScan.order, scratch.sequence);
        planeSizes[0] = writer.finish();
        used += planeSizes[0];
    }

    // Chroma: 4:2:2 has two blocks per macroblock (top, bottom); 4:4:4 four, column by column.
    for (int plane = 0; plane < 2; ++plane) {
        const int byteOffset = plane == 0 ? 0 : 2;
        int blocks = 0;
        if (m_444) {
            blocks = mbCount * 4;
            if (inside) {
                gatherChroma444(frame, x0, y0, mbCount, byteOffset, scratch.samples);
            } else for (int r = 0; r < 16; ++r) {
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
            if (chromaInside) {
                gatherChroma422(frame, cx0, y0, mbCount, byteOffset, scratch.samples);
            } else for (int r = 0; r < 16; ++r) {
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
        putAcs(writer, scratch.levels, blocks, kScan.order, scratch.sequence);
        planeSizes[1 + plane] = writer.finish();
        used += planeSizes[1 + plane];
    }
    putBigEndian16(out + 2, unsigned(std::min<size_t>(planeSizes[0], 0xFFFF)));
    putBigEndian16(out + 4, unsigned(std::min<size_t>(planeSizes[1], 0xFFFF)));
    return used;
}

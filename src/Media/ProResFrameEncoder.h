// Our ProRes encoder: one UYVY frame in, one ProRes frame (the five 4:2:2 and 4:4:4 flavours, no alpha)
// out, its slices encoded in parallel on the shared encoder pool.
#pragma once

#include "Media/ProResDct.h"
#include "Media/ProResProfile.h"
#include "Platform/PixelBuffer.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class EncoderPool;

struct ProResFrameSettings {
    int width = 0;
    int height = 0;
    ProResProfile profile = ProResProfile::HQ;
    ProResKernel kernel = fastestProResKernel();
    EncoderPool* pool = nullptr; // null: the process's shared pool
    int quantiserScale = 0;      // 0: the flavour's own; at most 128
};

class ProResFrameEncoder {
public:
    // Width and height between 1 and 65535 (checked by the caller).
    explicit ProResFrameEncoder(const ProResFrameSettings& settings);
    ~ProResFrameEncoder();
    ProResFrameEncoder(const ProResFrameEncoder&) = delete;
    ProResFrameEncoder& operator=(const ProResFrameEncoder&) = delete;

    // Encodes one frame of the configured size. allocate gets the frame's size in bytes and returns where to
    // put them (null: the frame is given up, and encode returns false). One caller at a time; the work is
    // spread over the pool while the caller waits and helps.
    bool encode(const PixelBuffer& frame, const std::function<uint8_t*(size_t)>& allocate);

    // Convenience for tests and benchmarks: the frame as a byte vector.
    std::vector<uint8_t> encode(const PixelBuffer& frame);

    static bool validSize(int width, int height);

private:
    struct Slice {
        int mbX = 0;
        int mbCount = 0;
    };
    struct Row {
        std::unique_ptr<uint8_t[]> data; // grown, never shrunk: the next frame reuses it
        size_t capacity = 0;
        size_t size = 0;
        std::vector<uint32_t> sliceSizes;
    };
    void encodeRow(const PixelBuffer& frame, int mbY);
    size_t encodeSlice(const PixelBuffer& frame, int mbX, int mbY, int mbCount, int qscale, uint8_t* out);
    void prepareQuantiser(int qscale);

    ProResFrameSettings m_settings;
    ProResTransform m_transform;
    EncoderPool* m_pool;
    bool m_444;
    int m_mbWidth;
    int m_mbHeight;
    std::vector<Slice> m_slices; // one row's slices, the same for every row
    std::vector<Row> m_rows;
    std::vector<uint8_t> m_frameHeader;
    int m_qscale;
    // Per quantiser scale, per plane kind (luma, chroma): multipliers and rounding, transposed order.
    struct Quantiser {
        alignas(32) float scale[2][64];
        alignas(32) float bias[2][64];
    };
    std::vector<std::unique_ptr<Quantiser>> m_quantisers; // index: qscale; the flavour's and its doublings
    const Quantiser& quantiser(int qscale) const { return *m_quantisers[size_t(qscale)]; }
};

// Our ProRes encoder judged by FFmpeg's ProRes decoder: every frame decodes without a warning, carries its
// flavour's chroma format, the colour tags and the progressive flag, and comes back at least as close to
// the source as prores_ks's frame of about the same size.
#include "Media/EncoderPool.h"
#include "Media/ProResFrameEncoder.h"
#include "Media/ProResTables.h"
#include "ProResTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace prorestest;

namespace {

// Encodes synthetic pictures and judges the bytes twice: expectHeaders reads header fields
// directly, and decodeOurs sends the frame through FFmpeg and checks format and tags. The decoded
// planes are then measured by PSNR against the source, next to prores_ks in the first test, the
// plain kernel in the second and a fixed floor in the third. The profile is an int from 0 to 4
// that indexes both kFlavourNames and the encoder's tables, and 4 is the 4:4:4 case throughout.
constexpr const char* kFlavourNames[] = {"Proxy", "LT", "422", "HQ", "4444"};
// The two limits work together: a frame may score 0.5 dB below the reference, but since its size
// must agree within 5 %, quality cannot be bought with extra bytes.
constexpr double kPsnrMarginDb = 0.5;
constexpr double kSizeTolerance = 0.05;

struct Size {
    int width;
    int height;
};

uint16_t bigEndian16(const uint8_t* at)
{
    // The bytes widen to int before the shift, so no bits are lost: 0x04, 0x38 gives 0x0438 =
    // 1080.
    return uint16_t(at[0] << 8 | at[1]);
}

// What a decoder needs of the frame and picture headers.
void expectHeaders(const std::vector<uint8_t>& frame, int profile, int width, int height)
{
    // Guards the fixed offsets read below: 8 bytes of size and tag, a 148-byte frame header (20
    // bytes and two 64-byte matrices) and 8 bytes of picture header. A failure here leaves only
    // this function; the calling test goes on.
    ASSERT_GE(frame.size(), 8u + 148 + 8);
    // The leading size counts the whole frame, its own four bytes included.
    EXPECT_EQ((uint32_t(frame[0]) << 24 | frame[1] << 16 | frame[2] << 8 | frame[3]), frame.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(frame.data() + 4), 4), "icpf");
    const uint8_t* header = frame.data() + 8;
    EXPECT_EQ(bigEndian16(header), 148);
    EXPECT_EQ(bigEndian16(header + 8), width);
    EXPECT_EQ(bigEndian16(header + 10), height);
    // The top two bits hold the chroma format, 3 for 4:4:4 and 2 for 4:2:2.
    EXPECT_EQ(header[12] >> 6, profile == 4 ? 3 : 2) << "chroma format";
    EXPECT_EQ((header[12] >> 2) & 3, 0) << "progressive";
    // Primaries, transfer and matrix in turn; 1 means BT.709 in each.
    EXPECT_EQ(header[14], 1);
    EXPECT_EQ(header[15], 1);
    EXPECT_EQ(header[16], 1);
    EXPECT_EQ(header[17] & 0xF, 0) << "no alpha";
    EXPECT_EQ(0, std::memcmp(header + 20, prores::kLumaMatrix[size_t(profile)].data(), 64));
}

// Decodes our frame, expecting no warning, the flavour's format, BT.709 and progressive.
Decoded decodeOurs(const std::vector<uint8_t>& frame, int profile, int width, int height)
{
    // Must be in place before the decoder runs, since only messages logged during its lifetime are
    // kept.
    LogCatcher log;
    Decoded decoded = decodeProRes(frame, width, height, proResFourCC(ProResProfile(profile)));
    const auto warnings = log.take();
    EXPECT_TRUE(decoded.ok) << decoded.error;
    // The streamed part is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    if (decoded.ok) {
        EXPECT_EQ(decoded.planes.width, width);
        EXPECT_EQ(decoded.planes.height, height);
        EXPECT_EQ(decoded.format, profile == 4 ? AV_PIX_FMT_YUV444P12LE : AV_PIX_FMT_YUV422P10LE);
        EXPECT_EQ(decoded.primaries, AVCOL_PRI_BT709);
        EXPECT_EQ(decoded.transfer, AVCOL_TRC_BT709);
        EXPECT_EQ(decoded.matrix, AVCOL_SPC_BT709);
        EXPECT_FALSE(decoded.interlaced);
    }
    return decoded;
}

} // namespace

TEST(ProResFrameEncoderTest, EveryFlavourSizeAndPictureDecodesAsWellAsProresKs)
{
    // 1080 lines are 67.5 macroblocks of 16, and 721x483 ends inside a macroblock both ways; its
    // odd width also rounds chroma up to 361 samples in 4:2:2.
    const Size sizes[] = {{1920, 1080}, {3840, 2160}, {1280, 720}, {721, 483}};
    const Picture pictures[] = {Picture::Flat, Picture::Gradient, Picture::Noise, Picture::ColourBars};
    for (int profile = 0; profile < kProResProfileCount; ++profile) {
        for (const Size& size : sizes) {
            // One encoder serves all four pictures, so anything it wrongly carried over from one
            // frame to the next would show.
            ProResFrameEncoder encoder({size.width, size.height, ProResProfile(profile)});
            for (Picture picture : pictures) {
                SCOPED_TRACE(testing::Message() << kFlavourNames[profile] << " " << size.width << "x" << size.height
                                                << " " << pictureName(picture));
                const PixelBufferRef frame = makePicture(picture, size.width, size.height, 5);
                const std::vector<uint8_t> ours = encoder.encode(*frame);
                expectHeaders(ours, profile, size.width, size.height);
                const Decoded decoded = decodeOurs(ours, profile, size.width, size.height);
                // Needed before psnr: a failed decode leaves empty planes, for which psnr returns
                // infinity, and the quality check would pass.
                ASSERT_TRUE(decoded.ok);

                const std::vector<uint8_t> theirs = encodeWithKostya(*frame, profile, prores::kQuantiserScale[size_t(profile)]);
                const Decoded reference = decodeProRes(theirs, size.width, size.height, proResFourCC(ProResProfile(profile)));
                ASSERT_TRUE(reference.ok) << reference.error;
                const Planes source = sourcePlanes(*frame, profile == 4);
                // When both pictures match the source exactly, this compares infinity with
                // infinity, which passes.
                EXPECT_GE(psnr(decoded.planes, source), psnr(reference.planes, source) - kPsnrMarginDb);
                EXPECT_NEAR(double(ours.size()) / double(theirs.size()), 1.0, kSizeTolerance)
                    << ours.size() << " bytes against " << theirs.size();
            }
        }
    }
}

TEST(ProResFrameEncoderTest, EveryKernelGivesThePlainPathsPicture)
{
    // The vector paths may round a borderline coefficient the other way, never more.
    const PixelBufferRef frame = makePicture(Picture::Noise, 1280, 720, 9);
    // Proxy, HQ and 4444: both ends of the 4:2:2 range and the 4:4:4 path.
    for (int profile : {0, 3, 4}) {
        ProResFrameEncoder plain({1280, 720, ProResProfile(profile), ProResKernel::Plain});
        const auto reference = plain.encode(*frame);
        const Decoded referencePicture = decodeOurs(reference, profile, 1280, 720);
        ASSERT_TRUE(referencePicture.ok);
        const Planes source = sourcePlanes(*frame, profile == 4);
        for (ProResKernel kernel : {ProResKernel::Sse41, ProResKernel::Avx2}) {
            // A kernel this machine can't run is skipped, so the test may pass without having
            // tried either vector path.
            if (!proResKernelAvailable(kernel)) {
                continue;
            }
            SCOPED_TRACE(testing::Message() << kFlavourNames[profile] << " " << proResKernelName(kernel));
            ProResFrameEncoder vector({1280, 720, ProResProfile(profile), kernel});
            const auto bytes = vector.encode(*frame);
            const Decoded picture = decodeOurs(bytes, profile, 1280, 720);
            ASSERT_TRUE(picture.ok);
            EXPECT_NEAR(psnr(picture.planes, source), psnr(referencePicture.planes, source), 0.01);
            EXPECT_NEAR(double(bytes.size()) / double(reference.size()), 1.0, 0.002);
        }
    }
}

TEST(ProResFrameEncoderTest, AThousandRandomSmallPicturesDecodeWithoutAWarning)
{
    // The fixed seed makes a failing picture reproducible with the same standard library; the
    // distributions may draw differently in another one.
    std::mt19937 random(2024);
    // Declared outside the loop so that it outlives each encoder that holds its address.
    EncoderPool pool(2);
    for (int i = 0; i < 1000; ++i) {
        const int width = std::uniform_int_distribution(1, 72)(random);
        const int height = std::uniform_int_distribution(1, 56)(random);
        const int profile = std::uniform_int_distribution(0, 4)(random);
        const auto kind = Picture(std::uniform_int_distribution(0, 3)(random));
        SCOPED_TRACE(testing::Message() << "picture " << i << ": " << kFlavourNames[profile] << " " << width << "x"
                                        << height << " " << pictureName(kind));
        // The seed is drawn for every kind, though only Noise uses it, so the later draws don't
        // depend on the kind.
        const PixelBufferRef frame = makePicture(kind, width, height, uint32_t(random()));
        ProResFrameSettings settings{width, height, ProResProfile(profile)};
        settings.pool = &pool;
        ProResFrameEncoder encoder(settings);
        const auto bytes = encoder.encode(*frame);
        const Decoded decoded = decodeOurs(bytes, profile, width, height);
        ASSERT_TRUE(decoded.ok);
        // decodeOurs reports most problems with EXPECT, which doesn't stop the test; this ends the
        // run at the first bad picture.
        ASSERT_FALSE(HasFailure());
        // Noise is left out because it compresses badly, so a fixed floor would say little about
        // the encoder.
        if (kind != Picture::Noise) {
            EXPECT_GT(psnr(decoded.planes, sourcePlanes(*frame, profile == 4)), 30.0);
        }
    }
}

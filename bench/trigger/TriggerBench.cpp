// Per-frame cost of the record triggers: what the channel queue spends on every frame of every channel.
#include "Trigger/CameraRecFlagTrigger.h"
#include "Trigger/OSDRecTrigger.h"
#include "Trigger/RecordTriggers.h"

#include "Platform/ImageConversion.h"
#include "Platform/SerialQueue.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {
constexpr int kFrameWidth = 1920;
constexpr int kFrameHeight = 1080;

// A recogniser that answers at once with nothing read, so the scan's own bookkeeping is measured.
class InstantRecognizer final : public TextRecognizer {
public:
    void recognize(PixelBufferRef, const RecognitionRequest&, Completion completion) override
    {
        completion(QList<RecognizedText>{});
    }
};

// A frame's usual packets: some other ancillary data before the camera's flag packet.
DLAncPackets typicalPackets(bool withFlag)
{
    DLAncPackets packets = {DLAncPacket{0x61, 0x01, QByteArray(32, '\x11')},
                            DLAncPacket{0x41, 0x05, QByteArray(8, '\x22')}};
    if (withFlag) {
        QByteArray payload(24, '\0');
        payload[10] = '\x02';
        packets.append(DLAncPacket{0x52, 0x4D, payload});
    }
    return packets;
}

Timecode timecodeAt(int64_t frame)
{
    return Timecode{int(frame / 86400 % 24), int(frame / 1440 % 60), int(frame / 24 % 60), int(frame % 24), false};
}

void BM_Manual(benchmark::State& state)
{
    ManualTrigger trigger;
    const DLAncPackets packets = typicalPackets(true);
    int64_t frame = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(trigger.evaluate(timecodeAt(frame++), 0, packets));
    }
}
BENCHMARK(BM_Manual);

void BM_RedRcp2(benchmark::State& state)
{
    RedRcp2Trigger trigger;
    const DLAncPackets packets = typicalPackets(true);
    int64_t frame = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(trigger.evaluate(timecodeAt(frame++), 0, packets));
    }
}
BENCHMARK(BM_RedRcp2);

// The channel's sequence for one frame (timecode flag, evaluation, picture), run where it belongs, on
// the channel queue, in blocks of 6 frames so that every block starts one scan and the scan's findings
// are applied between blocks. Only the time inside a block is counted, per frame.
void cameraFlagFrames(benchmark::State& state, bool withPacket, bool withTimecode)
{
    constexpr int kFramesPerBlock = 6;
    TextRecognizer::setShared(std::make_shared<InstantRecognizer>());
    auto queue = std::make_shared<SerialQueue>(QStringLiteral("capture.channel.0"));
    auto trigger = std::make_shared<CameraRecFlagTrigger>(queue);
    const DLAncPackets packets = typicalPackets(withPacket);
    const PixelBufferRef frame = PixelBufferRef::makeStandalone(kFrameWidth, kFrameHeight);
    int64_t n = 0;
    for (auto _ : state) {
        double seconds = 0;
        queue->async([&] {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kFramesPerBlock; ++i, ++n) {
                const std::optional<Timecode> timecode = withTimecode ? std::optional(timecodeAt(n)) : std::nullopt;
                trigger->didReceiveTimecodeFlag(withTimecode ? std::optional(true) : std::nullopt);
                benchmark::DoNotOptimize(trigger->evaluate(
                    timecode, withTimecode ? std::optional<uint32_t>(0) : std::nullopt, packets));
                trigger->didReceiveFrame(frame);
            }
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        });
        if (!queue->drain(5000)) {
            state.SkipWithError("channel queue stalled");
            break;
        }
        state.SetIterationTime(seconds / kFramesPerBlock);
    }
    queue->async([&] { trigger.reset(); });
    queue->shutdown();
    queue->waitUntilStopped(5000);
    TextRecognizer::setShared(nullptr);
}

void BM_CameraFlag_AncillaryPacket(benchmark::State& state) { cameraFlagFrames(state, true, true); }
BENCHMARK(BM_CameraFlag_AncillaryPacket)->UseManualTime()->Iterations(20000);
void BM_CameraFlag_TimecodeFlag(benchmark::State& state) { cameraFlagFrames(state, false, true); }
BENCHMARK(BM_CameraFlag_TimecodeFlag)->UseManualTime()->Iterations(20000);
// The display decides: every 6th frame starts a (here instant) scan and queues its findings.
void BM_CameraFlag_Display(benchmark::State& state) { cameraFlagFrames(state, false, false); }
BENCHMARK(BM_CameraFlag_Display)->UseManualTime()->Iterations(20000);

void BM_VancFlag_UserBits(benchmark::State& state)
{
    VancFlagTrigger trigger(VancFlagProfile{true, "userBits", "", "", 0, "0x10", true, std::nullopt});
    const DLAncPackets packets = typicalPackets(true);
    int64_t frame = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(trigger.evaluate(timecodeAt(frame), uint32_t(frame), packets));
        ++frame;
    }
}
BENCHMARK(BM_VancFlag_UserBits);

void BM_VancFlag_Packet(benchmark::State& state)
{
    VancFlagTrigger trigger(VancFlagProfile{true, "vanc", "0x52", "0x4D", 10, "0x02", true, std::nullopt});
    const DLAncPackets packets = typicalPackets(true);
    int64_t frame = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(trigger.evaluate(timecodeAt(frame++), 0, packets));
    }
}
BENCHMARK(BM_VancFlag_Packet);

void BM_RecRun(benchmark::State& state)
{
    RecRunTrigger trigger;
    int64_t frame = 0;
    for (auto _ : state) {
        // Record-run timecode: runs for 100 frames, stands for 50.
        const int64_t shown = frame - (frame % 150 >= 100 ? frame % 150 - 99 : 0);
        benchmark::DoNotOptimize(trigger.evaluate(timecodeAt(shown), 0, {}));
        ++frame;
    }
}
BENCHMARK(BM_RecRun);

void BM_OSD_Evaluate(benchmark::State& state)
{
    auto queue = std::make_shared<SerialQueue>(QStringLiteral("capture.channel.0"));
    auto trigger = OSDRecTrigger::create(queue);
    for (auto _ : state) {
        benchmark::DoNotOptimize(trigger->evaluate(std::nullopt, std::nullopt, {}));
    }
}
BENCHMARK(BM_OSD_Evaluate);

// On the recognition pool, once per scan: reading a typical display's lines, with one colour test of
// a frame-rate text on a 1080p frame.
void BM_OSD_ReadObservations(benchmark::State& state)
{
    QImage image(kFrameWidth, kFrameHeight, QImage::Format_RGB32);
    image.fill(QColor(40, 60, 80));
    const PixelBufferRef frame = imageToUyvy(image);
    const QList<RecognizedText> lines = {
        {QStringLiteral("●REC 01:02:03:04"), 0.9f, QRectF(0.05, 0.04, 0.2, 0.04)},
        {QStringLiteral("23.98FPS"), 0.8f, QRectF(0.4, 0.04, 0.12, 0.04)},
        {QStringLiteral("ISO 800  5600K"), 0.7f, QRectF(0.7, 0.04, 0.2, 0.04)},
        {QStringLiteral("A CAM"), 0.9f, QRectF(0.05, 0.9, 0.1, 0.04)},
    };
    for (auto _ : state) {
        benchmark::DoNotOptimize(OSDRecTrigger::readObservations(lines, *frame));
    }
}
BENCHMARK(BM_OSD_ReadObservations);
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Per-frame cost of the virtual card (picture with slate, OSD text and burned-in timecode, packets,
// audio) at 1080p and 2160p, of the same frames through the bridge, and of a plain memcpy of a frame.
#include "Bridge/DLInputDevice.h"
#include "VirtualCardControl.h"
#include "card/CardSDK.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kBatch = 48; // frames per timed step, so the thread hand-over is spread thin

// Does nothing with the frames: what is timed is the card's own work.
class NullCallback final : public IDeckLinkInputCallback {
public:
    HRESULT QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return CardSDK::E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override { return --m_refs; } // lives on the stack of the benchmark
    HRESULT VideoInputFormatChanged(uint32_t, IDeckLinkDisplayMode*, uint32_t) override { return CardSDK::S_OK; }
    HRESULT VideoInputFrameArrived(IDeckLinkVideoInputFrame*, IDeckLinkAudioInputPacket*) override
    {
        return CardSDK::S_OK;
    }

private:
    std::atomic<ULONG> m_refs{1};
};

class NullDelegate final : public DLInputDeviceDelegate {
public:
    void didReceiveFrame(DLInputDevice&, const PixelBufferRef& frame, MediaTime, const std::optional<DLTimecode>&,
                         const DLAncPackets&) override
    {
        benchmark::DoNotOptimize(frame->data());
    }
    void didReceiveAudio(DLInputDevice&, const QByteArray&, int64_t, MediaTime) override {}
    void didChangeFormat(DLInputDevice&, const DLVideoFormat&) override {}
    void didLoseSignal(DLInputDevice&) override {}
};

// A stepped virtual camera in the given mode with everything on screen that a busy set shows.
int busyCamera(const char* mode)
{
    vcard_reset();
    const std::string description = std::string(R"({"camera": "A", "roll": ["anc", "timecode", "osd"], "mode": ")") + mode + "\"}";
    const int id = vcard_add_device(description.c_str());
    vcard_set_stepped(id, 1);
    vcard_set_timecode(id, VCARD_TC_RP188 | VCARD_TC_VITC, 0, 0, "01:00:00:00", 0);
    vcard_slate(id, "12", "3", "A001", "A");
    vcard_osd(id, 0, "24FPS", 0.05, 0.05, 0.05, 0xFFFFFF);
    vcard_osd(id, 1, "5.8GHZ LINK", 0.05, 0.12, 0.04, 0x40FF40);
    vcard_roll(id, 1);
    return id;
}

uint32_t modeCode(int64_t lines) { return lines == 2160 ? CardSDK::kMode2160p2398 : CardSDK::kMode1080p2398; }
const char* modeName(int64_t lines) { return lines == 2160 ? "2160p23.98" : "1080p23.98"; }

void reportPerFrame(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["us_per_frame"] =
        benchmark::Counter(double(kBatch), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_VirtualCardFrame(benchmark::State& state)
{
    const int id = busyCamera(modeName(state.range(0)));
    auto* input = static_cast<IDeckLinkInput*>(nullptr);
    static_cast<IDeckLink*>(vcard_device_object(id))->QueryInterface(CardSDK::IID_IDeckLinkInput, reinterpret_cast<void**>(&input));
    NullCallback callback;
    input->SetCallback(&callback);
    input->EnableVideoInput(modeCode(state.range(0)), CardSDK::kPixelFormat8BitYUV, 0);
    input->EnableAudioInput(48000, 16, 2);
    input->StartStreams();
    vcard_step(id, 2); // first frames render and cache the text tiles
    for (auto _ : state) {
        if (vcard_step(id, kBatch) != kBatch) {
            state.SkipWithError("the virtual card did not deliver");
            break;
        }
    }
    input->StopStreams();
    input->SetCallback(nullptr);
    input->Release();
    reportPerFrame(state);
}

void BM_VirtualCardThroughBridge(benchmark::State& state)
{
    const int id = busyCamera(modeName(state.range(0)));
    auto device = DLInputDevice::create(static_cast<IDeckLink*>(vcard_device_object(id)));
    auto delegate = std::make_shared<NullDelegate>();
    device->setDelegate(delegate);
    device->startWithConnection(DLInputConnection::SDI);
    if (state.range(0) == 2160) {
        vcard_change_format(id, "2160p23.98", CardSDK::kFormatChangedDisplayMode);
    }
    vcard_step(id, 2);
    for (auto _ : state) {
        if (vcard_step(id, kBatch) != kBatch) {
            state.SkipWithError("the virtual card did not deliver");
            break;
        }
    }
    device->stop();
    reportPerFrame(state);
}

// The bytes the bridge copies per frame, in one plain memcpy between two warm buffers.
void BM_PlainMemcpyOfAFrame(benchmark::State& state)
{
    const size_t bytes = state.range(0) == 2160 ? size_t(3840) * 2160 * 2 : size_t(1920) * 1080 * 2;
    std::vector<uint8_t> source(bytes, 0x80);
    std::vector<uint8_t> target(bytes, 0);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}

} // namespace

BENCHMARK(BM_VirtualCardFrame)->Arg(1080)->Arg(2160)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_VirtualCardThroughBridge)->Arg(1080)->Arg(2160)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PlainMemcpyOfAFrame)->Arg(1080)->Arg(2160)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
